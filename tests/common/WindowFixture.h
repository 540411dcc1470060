#pragma once
// The main window under test, with a folder, dialogs and settings of the test's own: the
// folder is the program's folder and holds the test's files, the dialogs are scripted, and
// what the window remembers stays in a folder of its own.

#include "Application.h"
#include "CopyGate.h"
#include "FindChild.h"
#include "ScriptedDialogs.h"
#include "TestFiles.h"
#include "UnitDidezo.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// A test class derives from QObject and this, and calls setUpWindow() from init() and
// tearDownWindow() from cleanup().
class WindowFixture
{
protected:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<TFrmDidezo> m_w;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    // The file the window remembers the user's choices in.
    QString settingsFile() const { return m_config->filePath(QStringLiteral("Corvane/Didezo.conf")); }

    void setUpWindow()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_dir = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid() && m_config->isValid());
        m_dialogs = std::make_unique<ScriptedDialogs>();
        platform::SetExecutableDirectory(m_dir->path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
    }
    void tearDownWindow()
    {
        m_w.reset();
        platform::SetExecutableDirectory(QString());
        platform::SetUrlOpener(nullptr);
    }

    // A new window in place of the last one, shown unless asked otherwise.
    TFrmDidezo &window(bool show = true)
    {
        m_w = std::make_unique<TFrmDidezo>(nullptr, m_dialogs.get());
        if (show)
            m_w->show();
        return *m_w;
    }
    // A new window, shown and active, for the cases that type keys.
    TFrmDidezo &activeWindow()
    {
        TFrmDidezo &w = window();
        w.activateWindow();
        [&] { QVERIFY(QTest::qWaitForWindowActive(&w)); }();
        return w;
    }
    // Sources src0.bin, src1.bin ... of the given contents.
    QStringList sources(const QList<QByteArray> &contents)
    {
        return writeFiles(m_dir->path(), QStringLiteral("src%1.bin"), contents);
    }
    // Waits until no join runs any more and the window has shown how the last one ended.
    // (A limit to fail by, far beyond any join of the tests: a 5 GiB one among them.)
    static void waitIdle(const TFrmDidezo &w) { QTRY_VERIFY_WITH_TIMEOUT(!w.Merging(), 300000); }
    // Presses Merge and waits until the join it started (if any) has ended.
    static void merge(TFrmDidezo &w)
    {
        w.BtnMergeClick();
        waitIdle(w);
    }
    // Merges with the join held at its copy call number call (pieces of at most piece bytes)
    // while during() runs on the test's thread, and waits for the end. Fails the test when the
    // join never got there.
    static void mergeHeld(TFrmDidezo &w, int call, qint64 piece, const std::function<void()> &during,
                          MergeOptions options = {})
    {
        CopyGate gate;
        options.copy = gate.copy(call, piece);
        w.SetMergeOptions(options);
        w.BtnMergeClick();
        const bool held = gate.waitHeld();
        if (held)
            during();
        gate.release();
        waitIdle(w);
        w.SetMergeOptions({});
        QVERIFY2(held, "the join never reached the gate");
    }
    // Lists the sources and chooses the destination through Add and Browse.
    void choose(TFrmDidezo &w, const QStringList &sources, const QString &destination)
    {
        m_dialogs->openAnswers << sources;
        m_dialogs->saveAnswers << destination;
        w.BtnAddClick();
        w.BtnBrowseClick();
    }
};
