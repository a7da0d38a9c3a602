/*
 * Gives the slider a proxy style of its own, under which a left press on the groove jumps to that
 * spot instead of paging towards it.
 */
#include "platform/seekslider.h"

#include <QApplication>
#include <QProxyStyle>

namespace {

// The application's style, with the left button setting the slider's value directly.
class ClickToPositionStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        const int base = QProxyStyle::styleHint(hint, option, widget, returnData);
        if (hint == SH_Slider_AbsoluteSetButtons)
            return base | Qt::LeftButton;
        if (hint == SH_Slider_PageSetButtons)
            return base & ~Qt::LeftButton;
        return base;
    }
};

} // namespace

SeekSlider::SeekSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Made from the style's name, the proxy gets a base instance of its own.
    auto *style = new ClickToPositionStyle(QApplication::style()->name());
    // setStyle takes no ownership, so the slider owns the style as its parent.
    style->setParent(this);
    setStyle(style);
}
