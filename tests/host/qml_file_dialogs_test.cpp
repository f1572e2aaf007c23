#include "host/qml_file_dialogs.h"

#include "support/task_runner.h"
#include "support/test_support.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace korvane {
namespace {

    class QmlFileDialogsTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                            "ApplicationWindow { width: 800; height: 600; visible: true }\n");
            ASSERT_FALSE(engine.rootObjects().isEmpty());
            window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
            ASSERT_NE(window, nullptr);
        }

        // Starts a dialog; the answer lands in `answer` once the task ends.
        std::shared_ptr<test::TaskOutcome> ask(QCoro::Task<std::optional<QString>> dialog)
        {
            auto run = [](QCoro::Task<std::optional<QString>> inner,
                           std::optional<QString>& into) -> QCoro::Task<void> {
                into = co_await std::move(inner);
            };
            return test::startTask(run(std::move(dialog), answer));
        }

        QQmlApplicationEngine engine;
        QQuickWindow* window = nullptr;
        QmlFileDialogs dialogs;
        std::optional<QString> answer { u"<unset>"_s };
    };

    // The dialog shows over the main window with the request's texts, and the file the user
    // picks comes back as a local path.
    TEST_F(QmlFileDialogsTest, OpenDialogReturnsThePickedFile)
    {
        EXPECT_FALSE(dialogs.isAvailable());
        dialogs.attach(window);
        EXPECT_TRUE(dialogs.isAvailable());

        const auto outcome
            = ask(dialogs.openFile({ u"Открыть профиль"_s, { u"Профили (*.cfg)"_s }, QString() }));
        ASSERT_TRUE(test::waitUntil([&] { return dialogs.activeDialog() != nullptr; }));
        QObject* dialog = dialogs.activeDialog();
        EXPECT_EQ(dialog->property("title").toString(), u"Открыть профиль"_s);
        EXPECT_EQ(
            dialog->property("nameFilters").toStringList(), QStringList { u"Профили (*.cfg)"_s });

        // A second dialog while one is open is refused rather than stacked.
        const auto second = ask(dialogs.openFile({}));
        ASSERT_TRUE(test::waitUntil([&] { return second->finished; }));
        EXPECT_EQ(test::errorText(*second), u"Окно выбора файла уже открыто"_s);

        QTemporaryDir folder;
        const QString picked = folder.filePath(u"профиль.cfg"_s);
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The user picks the file in Qt's own dialog inside the window, then confirms.
        QObject* shown = nullptr;
        for (QObject* object : window->findChildren<QObject*>()) {
            if (object->inherits("QQuickFileDialogImpl"))
                shown = object;
        }
        ASSERT_NE(shown, nullptr);
        shown->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));
        shown->setProperty("selectedFile", QUrl::fromLocalFile(picked));
        QMetaObject::invokeMethod(shown, "accept");
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
        EXPECT_EQ(answer, std::optional<QString>(picked));
        EXPECT_TRUE(test::waitUntil([&] { return dialogs.activeDialog() == nullptr; }));
    }

    // A save dialog offers the suggested name in the documents folder (a separator in it
    // cannot point elsewhere); cancelling gives none.
    TEST_F(QmlFileDialogsTest, SaveDialogOffersTheNameAndCancelGivesNone)
    {
        dialogs.attach(window);
        const auto outcome
            = ask(dialogs.saveFile({ u"Сохранить"_s, {}, u"../Узел/1_nodeConfig.cfg"_s }));
        ASSERT_TRUE(test::waitUntil([&] { return dialogs.activeDialog() != nullptr; }));
        QObject* dialog = dialogs.activeDialog();
        EXPECT_EQ(dialog->property("fileMode").toInt(), 2);
        const QString documents
            = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        EXPECT_EQ(dialog->property("selectedFile").toUrl().toLocalFile(),
            documents + u"/.._Узел_1_nodeConfig.cfg"_s);

        QMetaObject::invokeMethod(dialog, "reject");
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"<no error>"_s);
        EXPECT_EQ(answer, std::nullopt);
    }

    // Without a window there is no dialog to show: a clear error, not a crash.
    TEST_F(QmlFileDialogsTest, WithoutAWindowFailsClearly)
    {
        const auto outcome = ask(dialogs.openFile({}));
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(test::errorText(*outcome), u"Окно выбора файла недоступно"_s);
        EXPECT_EQ(dialogs.unavailableText(), u"Окно выбора файла недоступно"_s);
    }

} // namespace
} // namespace korvane
