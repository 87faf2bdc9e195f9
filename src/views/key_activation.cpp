/*
 * Lets the Enter keys activate Qt Quick buttons through one event filter on the application
 * object, which sees events before their receivers do.
 */
#include "key_activation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace kelvra::KeyActivation {

namespace {

class Filter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is ignored; with Ctrl, Shift or
        // the like the key passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* button = qobject_cast<QQuickItem*>(watched);
        if (!button || !button->inherits("QQuickAbstractButton") || !button->hasActiveFocus() ||
            !button->isEnabled() || !button->isVisible())
            return false;
        // Repeats of a held key are swallowed without clicking again.
        if (!key->isAutoRepeat()) {
            // Invoking clicked only emits the signal, so the checked state has to be changed
            // separately, before handlers run.
            if (button->property("checkable").toBool())
                QMetaObject::invokeMethod(button, "toggle");
            QMetaObject::invokeMethod(button, "clicked");
        }
        return true;
    }
};

} // namespace

void install()
{
    static Filter* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    // The application object owns the filter.
    filter = new Filter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace kelvra::KeyActivation
