/*
 * Works out theme colours and text sizes on demand from the application's accent, palette and
 * font. Accent text, error text and the highlight go through readable(), which shifts lightness
 * until the contrast with the ground is enough; over() flattens translucent colours first, as
 * contrast() ignores alpha. Results are not cached, so eventFilter() has only to signal a palette
 * or font change for readers to ask again.
 */
#include "theme_values.h"

#include "app_identity.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace kelvra {

namespace {

QColor faded(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QColor window()
{
    return QGuiApplication::palette().color(QPalette::Window);
}

// Relative luminance of an sRGB colour.
qreal luminance(const QColor& colour)
{
    const auto linear = [](float channel) {
        return channel <= 0.04045f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

// The least contrast asked for text, and for marks such as the focus ring.
constexpr qreal textRatio = 4.5;
constexpr qreal indicatorRatio = 3.0;

} // namespace

ThemeValues::ThemeValues(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QColor ThemeValues::accent() const
{
    return AppIdentity::accent();
}

QString ThemeValues::appName() const
{
    return AppIdentity::appName();
}

QColor ThemeValues::dimText() const
{
    return faded(QGuiApplication::palette().color(QPalette::WindowText), 0.6);
}

QColor ThemeValues::tileFill() const
{
    return faded(QGuiApplication::palette().color(QPalette::WindowText), 0.1);
}

QColor ThemeValues::noticeFill() const
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.18f);
}

QColor ThemeValues::accentTint() const
{
    return faded(AppIdentity::accent(), 0.12);
}

QColor ThemeValues::badgeFill() const
{
    return faded(AppIdentity::accent(), 0.15);
}

QColor ThemeValues::accentText() const
{
    // Badges are the faintest ground the accent is written on.
    return readable(AppIdentity::accent(), over(badgeFill(), window()), textRatio);
}

QColor ThemeValues::destructive() const
{
    // White reads on it at 6:1.
    return QColor(0xc0, 0x1c, 0x28);
}

QColor ThemeValues::errorText() const
{
    return readable(destructive(), window(), textRatio);
}

QColor ThemeValues::highlight() const
{
    // Fusion draws focus frames in the highlight made darker by a quarter; with text margin
    // above the indicator ratio that frame still reads.
    return readable(AppIdentity::accent(), window(), textRatio + 0.5);
}

QColor ThemeValues::highlightedText() const
{
    return textOn(highlight());
}

QColor ThemeValues::focusRing() const
{
    return readable(highlight(), window(), indicatorRatio);
}

QColor ThemeValues::textOn(const QColor& fill)
{
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    return contrast(fill, white) >= contrast(fill, black) ? white : black;
}

qreal ThemeValues::contrast(const QColor& a, const QColor& b)
{
    const qreal x = luminance(a);
    const qreal y = luminance(b);
    // White on black gives (1 + 0.05) / (0 + 0.05) = 21 and equal colours give 1; the order of a
    // and b does not matter.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

QColor ThemeValues::over(const QColor& top, const QColor& bottom)
{
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    // Only the alpha of top counts, so bottom is taken as opaque, and so is the result. At alpha
    // 0.15, a channel of 1 over 0 becomes 0.15.
    const float alpha = t.alphaF();
    const auto mix = [alpha](float up, float down) {
        return up * alpha + down * (1 - alpha);
    };
    return QColor::fromRgbF(mix(t.redF(), b.redF()), mix(t.greenF(), b.greenF()),
                            mix(t.blueF(), b.blueF()));
}

QColor ThemeValues::readable(const QColor& colour, const QColor& background, qreal ratio)
{
    const QColor opaque = over(colour, background);
    if (contrast(opaque, background) >= ratio)
        return colour;
    // Near luminance 0.18 white and black contrast about equally: 1.05 / 0.23 is 4.57 and 0.23 /
    // 0.05 is 4.6. Darker grounds leave more room towards white, lighter ones towards black.
    const bool lighten = luminance(background) < 0.18;
    const QColor hsl = opaque.toHsl();
    const float hue = std::max(hsl.hslHueF(), 0.0f); // -1 for greys
    float lightness = hsl.lightnessF();
    // Hue and saturation stay while lightness moves by 0.01, so the first colour that passes is
    // near the original. The clamp makes the last step land on exactly 0 or 1, which ends the
    // loop.
    while (lightness > 0 && lightness < 1) {
        lightness = std::clamp(lightness + (lighten ? 0.01f : -0.01f), 0.0f, 1.0f);
        const QColor moved = QColor::fromHslF(hue, hsl.hslSaturationF(), lightness).toRgb();
        if (contrast(moved, background) >= ratio)
            return moved;
    }
    return lighten ? QColor(Qt::white) : QColor(Qt::black);
}

qreal ThemeValues::scaled(qreal factor)
{
    const QFont font = QGuiApplication::font();
    // A font given in pixels has no point size; 96 pixels make an inch, 72 points.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    // A 10 point body scaled by 0.6 would be 6, so 7 is returned.
    return std::max(body * factor, 7.0);
}

bool ThemeValues::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object also sees events meant for other objects, which must not
    // raise these signals.
    if (watched == QCoreApplication::instance()) {
        if (event->type() == QEvent::ApplicationPaletteChange)
            Q_EMIT paletteChanged();
        else if (event->type() == QEvent::ApplicationFontChange)
            Q_EMIT fontChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvra
