#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

namespace kelvra {

// Theme for the screens: the application's tint and name, the colours that follow the system
// palette, and the type scale. Every colour that text or an indicator is drawn in is checked
// against the palette's window colour and moved away from it (lighter on a dark window, darker
// on a light one) until it meets WCAG 2.1 AA: 4.5:1 for text, 3:1 for focus indicators. The named
// text styles are point sizes relative to the application font, which stands for the body style:
// heading1 > heading2 > heading3 > heading = body > small > smaller > smallest, the heading the
// size of the body and set apart by weight.
class ThemeValues : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    // De-emphasised text: the window text colour, faded.
    Q_PROPERTY(QColor dimText READ dimText NOTIFY paletteChanged)
    // The faintest neutral fill, for tiles.
    Q_PROPERTY(QColor tileFill READ tileFill NOTIFY paletteChanged)
    // The offline notice's fill: yellow at 18%.
    Q_PROPERTY(QColor noticeFill READ noticeFill CONSTANT)
    // The update banner's fill (the accent at 12%) and the badges' (at 15%).
    Q_PROPERTY(QColor accentTint READ accentTint CONSTANT)
    Q_PROPERTY(QColor badgeFill READ badgeFill CONSTANT)
    // The accent as text and icons: on a badge, on the banner, on the window.
    Q_PROPERTY(QColor accentText READ accentText NOTIFY paletteChanged)
    // The fill of a button that takes something down: red.
    Q_PROPERTY(QColor destructive READ destructive CONSTANT)
    // Error messages: red, readable on the window.
    Q_PROPERTY(QColor errorText READ errorText NOTIFY paletteChanged)
    // Selections and focus frames, and the text on a selection.
    Q_PROPERTY(QColor highlight READ highlight NOTIFY paletteChanged)
    Q_PROPERTY(QColor highlightedText READ highlightedText NOTIFY paletteChanged)
    Q_PROPERTY(QColor focusRing READ focusRing NOTIFY paletteChanged)

    Q_PROPERTY(qreal heading1 READ heading1 NOTIFY fontChanged)
    Q_PROPERTY(qreal heading2 READ heading2 NOTIFY fontChanged)
    Q_PROPERTY(qreal heading3 READ heading3 NOTIFY fontChanged)
    Q_PROPERTY(qreal heading READ heading NOTIFY fontChanged)
    Q_PROPERTY(qreal body READ body NOTIFY fontChanged)
    Q_PROPERTY(qreal small READ small NOTIFY fontChanged)
    Q_PROPERTY(qreal smaller READ smaller NOTIFY fontChanged)
    Q_PROPERTY(qreal smallest READ smallest NOTIFY fontChanged)

public:
    explicit ThemeValues(QObject* parent = nullptr);

    QColor accent() const;
    QString appName() const;
    QColor dimText() const;
    QColor tileFill() const;
    QColor noticeFill() const;
    QColor accentTint() const;
    QColor badgeFill() const;
    QColor accentText() const;
    QColor destructive() const;
    QColor errorText() const;
    QColor highlight() const;
    QColor highlightedText() const;
    QColor focusRing() const;

    // White or black, whichever reads better on fill.
    Q_INVOKABLE static QColor textOn(const QColor& fill);

    // The WCAG 2.1 contrast ratio of two opaque colours, from 1 to 21.
    static qreal contrast(const QColor& a, const QColor& b);
    // top drawn over an opaque bottom, as an opaque colour.
    static QColor over(const QColor& top, const QColor& bottom);
    // colour, or the nearest colour of its hue and saturation that has at least ratio against
    // the opaque background: lighter on a dark background, darker on a light one.
    static QColor readable(const QColor& colour, const QColor& background, qreal ratio);

    qreal heading1() const { return scaled(2.0); }
    qreal heading2() const { return scaled(1.55); }
    qreal heading3() const { return scaled(1.3); }
    qreal heading() const { return scaled(1.0); }
    qreal body() const { return scaled(1.0); }
    qreal small() const { return scaled(0.93); }
    qreal smaller() const { return scaled(0.86); }
    qreal smallest() const { return scaled(0.8); }

Q_SIGNALS:
    void paletteChanged();
    void fontChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The body size times factor, in points, never below a readable minimum.
    static qreal scaled(qreal factor);
};

} // namespace kelvra
