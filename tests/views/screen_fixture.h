#pragma once

// Loads one real screen of the QML module into a window of its own, with the shared objects it
// takes as its initial properties, and drives it as a user would: clicks and keystrokes.

#include "icon_catalog.h"
#include "item_lookup.h"

#include <QColor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml>

#include <memory>

namespace kelvra {

class ScreenFixture
{
public:
    ScreenFixture()
    {
        prepareScreens();
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        m_window.resize(800, 1000);
    }

    // Creates the screen (a file of the Kelvra module, without ".qml") and shows it.
    void load(const QString& screen, const QVariantMap& properties)
    {
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/Kelvra/%1.qml").arg(screen)));
        m_root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties(properties, m_engine.rootContext())));
        if (!m_root)
            qFatal("%s cannot be built: %s", qPrintable(screen),
                   qPrintable(component.errorString()));
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        m_window.show();
        if (!QTest::qWaitForWindowExposed(&m_window))
            qFatal("the window never showed");
    }

    QQuickItem* root() const { return m_root.get(); }
    QQuickWindow* window() { return &m_window; }
    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = findItem(m_root.get(), name);
        if (!found)
            qWarning("no item %s", qPrintable(name));
        return found;
    }

    // A colour of the Theme singleton.
    QColor themeColour(const char* name)
    {
        QObject* theme = m_engine.singletonInstance<QObject*>(qmlTypeId("Kelvra", 1, 0, "Theme"));
        return theme ? theme->property(name).value<QColor>() : QColor();
    }

    void click(QQuickItem* item)
    {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&m_window, Qt::LeftButton, {}, centre.toPoint());
    }

    // Gives a text field the focus, as a click would, and types into it.
    void type(QQuickItem* field, const QString& keys)
    {
        field->forceActiveFocus(Qt::MouseFocusReason);
        for (const QChar key : keys)
            QTest::keyClick(&m_window, key.toLatin1());
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QQuickItem> m_root;
};

} // namespace kelvra
