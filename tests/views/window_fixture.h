#pragma once

// Loads the real main window QML over a view model that talks to an in-process development
// backend, and finds what the screens show by objectName.

#include "app_view_model.h"
#include "dev_backend.h"
#include "icon_catalog.h"
#include "item_lookup.h"
#include "load_action.h"
#include "vpn/scripted_tunnel_service.h"
#include "vpn_controller.h"
#include "window_group.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>

namespace kelvra {

// A snapshot document for the development backend.
struct SnapshotDocument
{
    QJsonArray metrics;
    QJsonArray items;
    QString headline = QStringLiteral("Test headline");

    SnapshotDocument& metric(const QString& id, const QString& label, const QJsonValue& detail)
    {
        QJsonObject metric{{QStringLiteral("id"), id},
                           {QStringLiteral("label"), label},
                           {QStringLiteral("value"), QStringLiteral("42")}};
        if (!detail.isUndefined())
            metric.insert(QStringLiteral("detail"), detail);
        metrics.append(metric);
        return *this;
    }
    SnapshotDocument& item(QJsonObject item)
    {
        item.insert(QStringLiteral("id"),
                    item.value(QStringLiteral("id")).toString(QString::number(items.size())));
        if (!item.contains(QStringLiteral("section")))
            item.insert(QStringLiteral("section"), QStringLiteral("Status"));
        if (!item.contains(QStringLiteral("title")))
            item.insert(QStringLiteral("title"),
                        QStringLiteral("Title ") + item.value(QStringLiteral("id")).toString());
        if (!item.contains(QStringLiteral("subtitle")))
            item.insert(QStringLiteral("subtitle"), QStringLiteral("Subtitle"));
        items.append(item);
        return *this;
    }
    QByteArray json() const
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("owner_name"), QStringLiteral("Owner")},
                                         {QStringLiteral("headline"), headline},
                                         {QStringLiteral("metrics"), metrics},
                                         {QStringLiteral("items"), items}})
            .toJson(QJsonDocument::Compact);
    }
};

class WindowFixture
{
public:
    static constexpr const char* feedPath = "/apps/vpn/appcast.json";

    WindowFixture()
    {
        prepareScreens();
        if (!backend.listen())
            qFatal("the development backend cannot listen: %s", qPrintable(backend.errorString()));
        viewModel.settings()->setBaseURL(backend.baseUrl().toString());
        // The window as the app's own build shows it, with the Updates section and its offers.
        viewModel.setUpdateCheckEnabled(true);
        viewModel.setUpdateFeedURL(backend.baseUrl().resolved(QUrl(QString::fromLatin1(feedPath))));
        backend.setRoute(feedPath, 404, "");
    }

    // Opens a window and waits until its start task is done.
    QQuickWindow* open()
    {
        QQuickWindow* window = group.openWindow();
        if (window)
            waitForLoad(window);
        return window;
    }

    static LoadAction* loadAction(QQuickWindow* window)
    {
        return window->findChild<LoadAction*>(QStringLiteral("loadAction"));
    }

    static bool waitForLoad(QQuickWindow* window)
    {
        LoadAction* action = loadAction(window);
        return action && QTest::qWaitFor([action] { return !action->running(); }, 20000);
    }

    // Serves snapshot (and the update feed, when given) and reloads through the window.
    bool serve(QQuickWindow* window, const QByteArray& snapshot, const QByteArray& feed = {})
    {
        backend.setSnapshot(snapshot);
        if (feed.isEmpty())
            backend.setRoute(feedPath, 404, "");
        else
            backend.setRoute(feedPath, 200, feed);
        return reload(window);
    }

    static bool reload(QQuickWindow* window)
    {
        LoadAction* action = loadAction(window);
        if (!action || action->running())
            return false;
        action->trigger();
        return waitForLoad(window);
    }

    // Shows a screen as the sidebar would: "dashboard", "connection", "settings", or
    // "section" with a SectionCatalog::Section.
    static QQuickItem* show(QQuickWindow* window, const QString& page, int section = 0)
    {
        QQuickItem* root = rootView(window);
        root->setProperty("section", section);
        root->setProperty("page", page);
        return detail(window);
    }

    // Waits until the window has drawn no frame for quietMs: what a screen change set off
    // (its layout, a slow build's late frames) is over.
    static bool waitUntilStill(QQuickWindow* window, int quietMs = 300, int timeoutMs = 10000)
    {
        QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            drawn.clear();
            QTest::qWait(quietMs);
            if (drawn.isEmpty())
                return true;
        }
        return false;
    }

    static QQuickItem* rootView(QQuickWindow* window)
    {
        return findItem(window->contentItem(), QStringLiteral("rootView"));
    }

    // The screen in the detail column.
    static QQuickItem* detail(QQuickWindow* window)
    {
        QQuickItem* loader = findItem(window->contentItem(), QStringLiteral("detail"));
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

    DevBackend backend;
    AppViewModel viewModel;
    // The VPN service is scripted here; the connection screen's own tests drive it.
    ScriptedTunnelService vpnService;
    VPNController vpn{vpnService};
    QQmlApplicationEngine engine;
    WindowGroup group{&engine,
                      {{QStringLiteral("viewModel"), QVariant::fromValue(&viewModel)},
                       {QStringLiteral("vpn"), QVariant::fromValue(&vpn)}}};
};

} // namespace kelvra
