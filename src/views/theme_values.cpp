#include "theme_values.h"

#include "model/theme.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace kelvra {

namespace {

QColor faded(QColor color, qreal alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace

ThemeValues::ThemeValues(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

QColor ThemeValues::accent() const
{
    return Theme::accent();
}

QString ThemeValues::appName() const
{
    return Theme::appName();
}

QColor ThemeValues::secondary() const
{
    return faded(QGuiApplication::palette().color(QPalette::WindowText), 0.6);
}

QColor ThemeValues::quaternaryFill() const
{
    return faded(QGuiApplication::palette().color(QPalette::WindowText), 0.1);
}

QColor ThemeValues::noticeFill() const
{
    return QColor::fromRgbF(1.0f, 0.8f, 0.0f, 0.18f);
}

qreal ThemeValues::scaled(qreal factor)
{
    const QFont font = QGuiApplication::font();
    // A font given in pixels has no point size; 96 pixels make an inch, 72 points.
    const qreal body = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return std::max(body * factor, 7.0);
}

bool ThemeValues::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance()) {
        if (event->type() == QEvent::ApplicationPaletteChange)
            Q_EMIT paletteChanged();
        else if (event->type() == QEvent::ApplicationFontChange)
            Q_EMIT fontChanged();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kelvra
