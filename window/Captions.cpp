#include "Captions.h"

#include "Controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

bool SetCaptionOf(QObject *object, const QString &text)
{
    if (auto *menu = qobject_cast<QMenu *>(object))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *panel = dynamic_cast<TPanel *>(object))
        panel->SetCaption(text);
    else if (auto *window = qobject_cast<QWidget *>(object); window && window->isWindow())
        window->setWindowTitle(text);
    else
        return false;
    return true;
}

// The window's own words read as English from the start, as the words of the other rooms do; the
// messages stay empty, and read as English, until a language is applied.
WindowTexts::WindowTexts()
{
    // They stand together in the list, from the question of a join running to the line of sources.
    for (auto text = int(Text::WindowJoinRunning); text <= int(Text::WindowSources); ++text) {
        const TextRow &row = RowOf(Text(text));
        row.field(*this) = QString::fromUtf8(row.builtIn);
    }
    // The Split dialog's texts read as English until the dialog is first built.
    for (auto text = int(Text::SplitPresetMail); text <= int(Text::SplitCountImpossible); ++text) {
        const TextRow &row = RowOf(Text(text));
        row.field(*this) = QString::fromUtf8(row.builtIn);
    }
}

QStringList ApplyCaptions(QWidget *form, const char *prefix, WindowTexts &texts, class_init *store,
                          SettingsEncoding encoding)
{
    QStringList missing;
    for (const TextRow &row : TextTable) {
        if (!QByteArrayView(row.key).startsWith(prefix))
            continue;
        const QString text = Translate(store, row.key, row.builtIn, encoding);
        if (row.field) {
            row.field(texts) = text;
            continue;
        }
        const QString name = QString::fromLatin1(row.control);
        if (!SetCaptionOf(form->objectName() == name ? form : form->findChild<QObject *>(name), text))
            missing.append(QString::fromLatin1(row.key));
    }
    return missing;
}
