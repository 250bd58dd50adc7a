// StatusBar1: five text panels whose edges sit at fixed x positions; the last one
// runs to the right end of the bar, however wide the window is.
#pragma once

#include <QStatusBar>

#include <array>

class QLabel;

namespace tessera {

class StatusPanels : public QStatusBar {
    Q_OBJECT

public:
    explicit StatusPanels(QWidget* parent = nullptr);

    static constexpr int kPanelCount = 5;
    QLabel* panel(int index) const { return panels_.at(static_cast<std::size_t>(index)); }
    QString text(int index) const;
    void setText(int index, const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeRoomForCount();

    std::array<QLabel*, kPanelCount> panels_{};
    std::array<int, kPanelCount> widths_{};
};

}  // namespace tessera
