#include "backend/app_view_model.h"
#include "dev_backend.h"

#include "test_support.h"

#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include <QCoroTask>

Q_IMPORT_QML_PLUGIN(Kelvra_CorePlugin)
Q_IMPORT_QML_PLUGIN(KelvraPlugin)

using namespace kelvra;
using namespace Qt::StringLiterals;

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheSnapshotHeadlineAndOwner();

private:
    TestHome m_home;
};

void TestMainWindow::showsTheSnapshotHeadlineAndOwner()
{
    DevBackend backend;
    QVERIFY(backend.listen());
    AppViewModel model;
    model.settings()->setBaseURL(backend.baseUrl().toString());

    QQuickStyle::setStyle(u"Fusion"_s);
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{u"viewModel"_s, QVariant::fromValue(&model)}});
    engine.load(QUrl(u"qrc:/Kelvra/Main.qml"_s));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window);
    QCOMPARE(window->size(), QSize(1000, 680));

    auto* headline = window->findChild<QQuickItem*>(u"headline"_s);
    auto* owner = window->findChild<QQuickItem*>(u"ownerName"_s);
    QVERIFY(headline && owner);
    QCOMPARE(headline->property("text").toString(), u"Private, encrypted access anywhere."_s);
    QCOMPARE(owner->property("text").toString(), QString());

    QCoro::waitFor(model.load());
    QCOMPARE(owner->property("text").toString(), u"Dev Backend"_s);
    QCOMPARE(headline->property("text").toString(),
             u"Live data from kelvra-dev-backend on this machine."_s);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
