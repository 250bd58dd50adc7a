#include "ui/status_panels.h"

#include <QLabel>

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

struct PanelSpec {
    int width;
    bool lowered;
    QString text;
};

// Panels 1 and 3 are fixed labels; 0, 2 and 4 are filled by the state refresh.
const std::array<PanelSpec, StatusPanels::kPanelCount>& panelSpecs()
{
    static const std::array<PanelSpec, StatusPanels::kPanelCount> specs{{
        {250, true, {}},
        {60, false, u"ファイル数"_s},
        {35, true, {}},
        {40, false, u"サイズ"_s},
        {100, true, {}},
    }};
    return specs;
}

constexpr int kCountPanel = 2;
constexpr int kTextIndent = 2;

}  // namespace

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent)
{
    // The window only grows to be maximized; a grip would invite dragging it to any size.
    setSizeGripEnabled(false);
    // The panels are placed by hand, not by the bar's layout, so that their edges
    // fall exactly on the running sums of their widths.
    for (int i = 0; i < kPanelCount; ++i) {
        const auto& cell = panelSpecs()[static_cast<std::size_t>(i)];
        auto* label = new QLabel(cell.text, this);
        label->setObjectName(u"StatusBar1Panel%1"_s.arg(i));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setIndent(kTextIndent);
        if (cell.lowered)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panels_[static_cast<std::size_t>(i)] = label;
        widths_[static_cast<std::size_t>(i)] = cell.width;
    }
    makeRoomForCount();
}

void StatusPanels::makeRoomForCount()
{
    // The count shows whole up to six digits, which in the window's font need more
    // than the 35 pixels the designed font did. The extra comes out of the message
    // panel, whose longest text leaves room to spare, so that the size panels keep
    // their places.
    QLabel* count = panels_[kCountPanel];
    const int sixDigits = count->fontMetrics().horizontalAdvance(u"000000"_s);
    const int needed = sixDigits + 2 * count->frameWidth() + 2 * kTextIndent;
    const int extra = std::max(0, needed - widths_[kCountPanel]);
    widths_[kCountPanel] += extra;
    widths_[0] -= extra;
}

QString StatusPanels::text(int index) const
{
    return panel(index)->text();
}

void StatusPanels::setText(int index, const QString& text)
{
    panel(index)->setText(text);
}

void StatusPanels::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    int x = 0;
    for (int i = 0; i < kPanelCount; ++i) {
        const bool last = i == kPanelCount - 1;
        const int w = last ? std::max(0, width() - x) : widths_[static_cast<std::size_t>(i)];
        panels_[static_cast<std::size_t>(i)]->setGeometry(x, 0, w, height());
        x += w;
    }
}

}  // namespace tessera
