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

// The folder below src/ that an include line of a file in `folder` names, in any of the
// forms that reach it: "meter/Dial.h", <meter/Dial.h>, "../meter/Dial.h",
// "../../src/meter/Dial.h". A file of the folder itself ("Dial.h") or a library header
// (<QString>) names none.
QString IncludedFolder(const QString& folder, const QString& line)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*[\"<]([^\">]+)[\">]"));
    const auto m = include.match(line);
    if (!m.hasMatch())
        return {};
    const QString named = m.captured(1);
    if (!named.contains(QLatin1Char('/')))
        return {};
    if (named.startsWith(QStringLiteral("../")) || named.startsWith(QStringLiteral("./"))) {
        // Resolved against the including file's folder, inside a tree rooted at src/.
        const QString resolved = QDir::cleanPath(QStringLiteral("/src/%1/%2").arg(folder, named));
        if (!resolved.startsWith(QStringLiteral("/src/")))
            return {};
        return resolved.mid(5).section(QLatin1Char('/'), 0, 0);
    }
    return named.section(QLatin1Char('/'), 0, 0);
}

// Whether a line of code writes the shared field `field` of part `part`: an assignment,
// a count or a clearing through an object (s.Field = ..., ++x->Field, own.Field.clear()),
// a std::swap of it, a non-const reference bound to it (int& c = s.Field;), or the whole
// part assigned (static_cast<Part&>(s) = ...).
struct FieldWrite {
    QRegularExpression direct, swapped, boundRef, wholePart;
    bool in(const QString& code) const
    {
        return direct.match(code).hasMatch() || swapped.match(code).hasMatch() ||
               boundRef.match(code).hasMatch() || wholePart.match(code).hasMatch();
    }
};

FieldWrite WriteOf(const QString& field, const QString& part)
{
    const QRegularExpression direct(
        QStringLiteral("(?:(?:\\.|->)%1\\b(?:\\[[^\\]]*\\])?\\s*(?:=(?!=)|\\+=|-=|\\*=|/=|\\+\\+|--|\\.(?:clear|fill|chop|append|resize)\\())"
                       "|(?:(?:\\+\\+|--)\\s*[\\w.>\\-]*(?:\\.|->)%1\\b)")
            .arg(field));
    const QRegularExpression swapped(
        QStringLiteral("\\bswap\\s*\\([^;]*(?:\\.|->)%1\\b").arg(field));
    const QRegularExpression boundRef(
        QStringLiteral("(?<!const)(?<!const )\\b[\\w:<>]+\\s*&\\s*\\w+\\s*(?:=|\\{)\\s*[\\w.>\\-\\[\\]]*(?:\\.|->)%1\\b").arg(field));
    const QRegularExpression wholePart(
        QStringLiteral("(?:<\\s*%1\\s*&\\s*>\\s*\\([^;]*\\)\\s*=(?!=))|(?:(?<!const )\\b%1\\s*&\\s*\\w+\\s*(?:=|\\{))").arg(part));
    return {direct, swapped, boundRef, wholePart};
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

    // The forms an include can take, read the way the compiler reads them.
    void includeFormsAreRead_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("names");
        QTest::newRow("quoted") << "meter" << "#include \"shell/frmMain.h\"" << "shell";
        QTest::newRow("angle brackets") << "meter" << "#include <shell/frmMain.h>" << "shell";
        QTest::newRow("relative") << "meter" << "#include \"../shell/frmMain.h\"" << "shell";
        QTest::newRow("relative through src") << "link" << "  #  include \"../../src/shell/frmMain.h\"" << "shell";
        QTest::newRow("relative below") << "shell" << "#include \"../platform/Clock.h\"" << "platform";
        QTest::newRow("own folder") << "meter" << "#include \"Dial.h\"" << "";
        QTest::newRow("library header") << "meter" << "#include <QString>" << "";
        QTest::newRow("library header in a folder") << "meter" << "#include <pulse/simple.h>" << "pulse";
    }
    void includeFormsAreRead()
    {
        QFETCH(QString, folder);
        QFETCH(QString, line);
        QFETCH(QString, names);
        QCOMPARE(IncludedFolder(folder, line), names);
    }

    void noIncludePointsUp()
    {
        const QStringList layers = Layers();
        QStringList upward;
        int seen = 0;
        for (const SourceFile& f : CoreSources()) {
            const int own = layers.indexOf(f.folder);
            for (int i = 0; i < f.lines.size(); ++i) {
                const QString named = IncludedFolder(f.folder, f.lines[i]);
                const int used = layers.indexOf(named);
                if (used < 0)
                    continue;
                ++seen;
                if (used > own)
                    upward << QStringLiteral("%1:%2 uses %3").arg(f.path).arg(i + 1).arg(named);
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

    // The forms a write to a shared field can take, and reads that are not writes.
    void writeFormsAreRead_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("writes");
        QTest::newRow("assigned") << "s_.Bd_Count = 0;" << true;
        QTest::newRow("assigned through a pointer") << "state->Bd_Count += 2;" << true;
        QTest::newRow("counted") << "++s.Bd_Count;" << true;
        QTest::newRow("counted after") << "s.Bd_Count++;" << true;
        QTest::newRow("swapped") << "std::swap(s.Bd_Count, other);" << true;
        QTest::newRow("reference bound") << "int& count = s_.Bd_Count;" << true;
        QTest::newRow("reference braced") << "auto &count{s_.Bd_Count};" << true;
        QTest::newRow("whole part assigned") << "static_cast<MeterValues&>(s_) = fresh;" << true;
        QTest::newRow("whole part by reference") << "MeterValues& m = s_;" << true;
        QTest::newRow("compared") << "if (s.Bd_Count == 3)" << false;
        QTest::newRow("read") << "const int n = s.Bd_Count + 1;" << false;
        QTest::newRow("const reference") << "const int& count = s_.Bd_Count;" << false;
        QTest::newRow("whole part read") << "const MeterValues& m = s_;" << false;
    }
    void writeFormsAreRead()
    {
        QFETCH(QString, code);
        QFETCH(bool, writes);
        QCOMPARE(WriteOf(QStringLiteral("Bd_Count"), QStringLiteral("MeterValues")).in(code), writes);
    }

    // Each field is written only in the folder that owns its part.
    void stateIsWrittenByItsOwnerOnly()
    {
        struct Rule {
            QString field, part, owner;
            FieldWrite write;
        };
        QList<Rule> rules;
        for (const StatePart& p : StateParts())
            for (const QString& f : p.fields)
                rules.append({f, p.name, p.owner, WriteOf(f, p.name)});
        QVERIFY(!rules.isEmpty());
        QStringList wrong;
        for (const SourceFile& file : CoreSources()) {
            if (file.folder == QStringLiteral("state"))
                continue;
            for (int i = 0; i < file.lines.size(); ++i) {
                const QString code = CodeOf(file.lines[i]);
                if (!code.contains(QLatin1Char('=')) && !code.contains(QStringLiteral("++")) &&
                    !code.contains(QStringLiteral("--")) && !code.contains(QLatin1Char('(')) &&
                    !code.contains(QLatin1Char('{')))
                    continue;
                for (const Rule& r : rules)
                    if (file.folder != r.owner && r.write.in(code))
                        wrong << QStringLiteral("%1:%2 writes %3 (%4, written by %5)")
                                     .arg(file.path).arg(i + 1).arg(r.field, r.part, r.owner);
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
};

QTEST_GUILESS_MAIN(LayeringTest)
#include "layering_test.moc"
