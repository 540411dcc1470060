#include "PatternList.h"

#include <QDir>

void TPatternList::AddPatterns(const QString &text)
{
    const QChar sep = QDir::separator();
    for (const QString &piece : text.split(u';', Qt::SkipEmptyParts))
        add(piece.endsWith(sep) ? piece : piece + sep);
}

void TTypeIconList::AddType(const QString &key, int index)
{
    add(key + u'=' + QString::number(index));
}

int TTypeIconList::IconOf(const QString &key) const
{
    QString text = value(key);
    if (text.isEmpty())
        text = QStringLiteral("-1");
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    if (!ok)
        throw EConvertError(
            QString(u'\'' + text + QStringLiteral("' is not a valid integer value")).toStdString());
    return index;
}
