/*
 * Copies a table without its reserved entry, noting the table index each remaining entry came
 * from.
 */
#include "palette/reserved_entry.h"

#include <stdexcept>

namespace tessera {

ReservedEntry::ReservedEntry(std::span<const RgbQuad> table, std::uint8_t index) : index_(index)
{
    if (index >= table.size() || table.size() < 2 || table.size() > 256)
        throw std::logic_error("a reserved entry needs a table that holds it and another entry");
    colour_ = table[index];
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i == index)
            continue;
        // Must precede the push, while the size is still this entry's new position: with index 1
        // of three entries, position 1 maps to 2.
        tableIndexOf_[searched_.size()] = static_cast<std::uint8_t>(i);
        searched_.push_back(table[i]);
    }
}

}  // namespace tessera
