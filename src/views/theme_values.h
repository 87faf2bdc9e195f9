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
// text styles are point sizes relative to the application font, which stands for the body style;
// the order of size and emphasis is the platform convention (large title > title 2 > title 3 >
// headline = body > subheadline > caption > caption 2, the headline set apart by weight).
class ThemeValues : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    // De-emphasised text: the window text colour, faded.
    Q_PROPERTY(QColor secondary READ secondary NOTIFY paletteChanged)
    // The faintest neutral fill, for tiles.
    Q_PROPERTY(QColor quaternaryFill READ quaternaryFill NOTIFY paletteChanged)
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

    Q_PROPERTY(qreal largeTitle READ largeTitle NOTIFY fontChanged)
    Q_PROPERTY(qreal title2 READ title2 NOTIFY fontChanged)
    Q_PROPERTY(qreal title3 READ title3 NOTIFY fontChanged)
    Q_PROPERTY(qreal headline READ headline NOTIFY fontChanged)
    Q_PROPERTY(qreal body READ body NOTIFY fontChanged)
    Q_PROPERTY(qreal subheadline READ subheadline NOTIFY fontChanged)
    Q_PROPERTY(qreal caption READ caption NOTIFY fontChanged)
    Q_PROPERTY(qreal caption2 READ caption2 NOTIFY fontChanged)

public:
    explicit ThemeValues(QObject* parent = nullptr);

    QColor accent() const;
    QString appName() const;
    QColor secondary() const;
    QColor quaternaryFill() const;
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

    qreal largeTitle() const { return scaled(2.0); }
    qreal title2() const { return scaled(1.55); }
    qreal title3() const { return scaled(1.3); }
    qreal headline() const { return scaled(1.0); }
    qreal body() const { return scaled(1.0); }
    qreal subheadline() const { return scaled(0.93); }
    qreal caption() const { return scaled(0.86); }
    qreal caption2() const { return scaled(0.8); }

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
