// The core's shape, read from its sources: each folder uses only itself and the folders
// below it, and each part of the shared values is written from its owner's folder only.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString SourceRoot()
{
    return qEnvironmentVariable("KV_SOURCE_DIR") + QStringLiteral("/src");
}

QStringList Layers()
{
    return QString::fromLatin1(KV_LAYERS_TEXT).split(QLatin1Char(','));
}

struct SourceFile {
    QString folder;  // first folder below src/
    QString path;    // relative to src/
    QStringList lines;
};

QList<SourceFile> CoreSources()
{
    QList<SourceFile> files;
    const QString root = SourceRoot();
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString full = it.next();
        const QString rel = QDir(root).relativeFilePath(full);
        if (!rel.contains(QLatin1Char('/')))
            continue;  // the program's entry point sits above every folder
        QFile f(full);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        files.append({rel.section(QLatin1Char('/'), 0, 0), rel,
                      QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))});
    }
    return files;
}

// A part of the shared state: its fields and the one folder that writes them.
struct StatePart {
    QString name;
    QString owner;
    QStringList fields;
};

QList<StatePart> StateParts()
{
    QFile f(SourceRoot() + QStringLiteral("/state/SessionState.h"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    static const QRegularExpression part(QStringLiteral("// Written by src/(\\w+)\\.\\s*\\nstruct (\\w+) \\{(.*?)\\n\\};"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression field(QStringLiteral("^\\s+[\\w:<>, ]+?\\s+(\\w+)(?:\\{\\}|\\s*=[^;]*)?;"),
                                          QRegularExpression::MultilineOption);
    QList<StatePart> parts;
    for (auto it = part.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        StatePart p{m.captured(2), m.captured(1), {}};
        for (auto ft = field.globalMatch(m.captured(3)); ft.hasNext();)
            p.fields << ft.next().captured(1);
        parts << p;
    }
    return parts;
}

// The line without its comment.
QString CodeOf(const QString& line)
{
    const int comment = line.indexOf(QStringLiteral("//"));
    return comment < 0 ? line : line.left(comment);
}

}  // namespace

class LayeringTest : public QObject {
    Q_OBJECT
private slots:
    void everyFolderHasAPlace()
    {
        const QStringList layers = Layers();
        const QStringList folders = QDir(SourceRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QVERIFY(folders.size() > 5);
        for (const QString& f : folders)
            QVERIFY2(layers.contains(f), qPrintable(f + " is not in KV_LAYERS"));
    }

    void noIncludePointsUp()
    {
        const QStringList layers = Layers();
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"));
        QStringList upward;
        int seen = 0;
        for (const SourceFile& f : CoreSources()) {
            const int own = layers.indexOf(f.folder);
            for (int i = 0; i < f.lines.size(); ++i) {
                const auto m = include.match(f.lines[i]);
                if (!m.hasMatch())
                    continue;
                ++seen;
                const int used = layers.indexOf(m.captured(1));
                if (used > own)
                    upward << QStringLiteral("%1:%2 uses %3").arg(f.path).arg(i + 1).arg(m.captured(1));
            }
        }
        QVERIFY(seen > 100);
        QVERIFY2(upward.isEmpty(), qPrintable(upward.join('\n')));
    }

    // Every part of the state names its owner, and the whole state is made of them.
    void everyStateFieldHasAnOwner()
    {
        const QList<StatePart> parts = StateParts();
        QVERIFY(parts.size() >= 5);
        int fields = 0;
        for (const StatePart& p : parts) {
            QVERIFY2(Layers().contains(p.owner), qPrintable(p.name + " names no folder"));
            QVERIFY2(!p.fields.isEmpty(), qPrintable(p.name));
            fields += p.fields.size();
        }
        QVERIFY(fields >= 60);
    }

    // A field is assigned, counted or cleared through an object (s.Field = ..., ++x->Field,
    // own.Field.clear()) only in the folder that owns its part.
    void stateIsWrittenByItsOwnerOnly()
    {
        struct Rule {
            QString field, part, owner;
            QRegularExpression write;
        };
        QList<Rule> rules;
        for (const StatePart& p : StateParts())
            for (const QString& f : p.fields)
                rules.append({f, p.name, p.owner,
                              QRegularExpression(QStringLiteral("(?:(?:\\.|->)%1\\b(?:\\[[^\\]]*\\])?\\s*(?:=(?!=)|\\+=|-=|\\*=|/=|\\+\\+|--|\\.(?:clear|fill|chop|append|resize)\\())|(?:(?:\\+\\+|--)\\s*[\\w.>\\-]*(?:\\.|->)%1\\b)")
                                                     .arg(f))});
        QVERIFY(!rules.isEmpty());
        QStringList wrong;
        for (const SourceFile& file : CoreSources()) {
            if (file.folder == QStringLiteral("state"))
                continue;
            for (int i = 0; i < file.lines.size(); ++i) {
                const QString code = CodeOf(file.lines[i]);
                for (const Rule& r : rules)
                    if (file.folder != r.owner && r.write.match(code).hasMatch())
                        wrong << QStringLiteral("%1:%2 writes %3 (%4, written by %5)")
                                     .arg(file.path).arg(i + 1).arg(r.field, r.part, r.owner);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
};

QTEST_GUILESS_MAIN(LayeringTest)
#include "layering_test.moc"
