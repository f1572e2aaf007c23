// Writes the emoji picker's catalogue as C++ source, at build time, from the system's Unicode
// data: emoji-test.txt (unicode-data) for the emoji, their order and their categories, and the
// CLDR Russian annotations (unicode-cldr-core) for their names and search keywords.
//
//   emoji_catalog_gen <emoji-test.txt> <annotations/ru.xml> <annotationsDerived/ru.xml> <out.cpp>
//
// Only fully-qualified entries are kept; the "Component" group (bare skin tones and hair styles)
// is left out, and every emoji with skin tones is listed once, its toned forms under it.
// Annotations are keyed by the emoji without U+FE0F. A missing or unreadable input fails the
// build with a message naming it.

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

struct CatalogGenEntry {
    QString emoji;
    int category = 0;
    QStringList tones;
};

struct CatalogGenAnnotation {
    QString name;
    QStringList keywords;
};

[[noreturn]] void catalogGenFail(const QString& message)
{
    std::fprintf(stderr, "emoji_catalog_gen: %s\n", qPrintable(message));
    std::exit(1);
}

bool isToneModifier(char32_t code) { return code >= 0x1F3FB && code <= 0x1F3FF; }

// The emoji without U+FE0F: how the annotations name it.
QString withoutVariation(const QString& emoji)
{
    QString out = emoji;
    out.remove(QChar(0xFE0F));
    return out;
}

// The emoji without its skin tones and U+FE0F: toned forms and their base share it.
QString toneKey(const QString& emoji)
{
    QString key;
    for (const char32_t code : emoji.toUcs4()) {
        if (code == 0xFE0F || isToneModifier(code))
            continue;
        key.append(QString::fromUcs4(&code, 1));
    }
    return key;
}

bool hasTone(const QString& emoji)
{
    for (const char32_t code : emoji.toUcs4())
        if (isToneModifier(code))
            return true;
    return false;
}

QString fromCodePoints(const QString& field, const QString& file, int line)
{
    QString emoji;
    for (const QString& hex : field.split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint code = hex.toUInt(&ok, 16);
        if (!ok || code > 0x10FFFF)
            catalogGenFail(QStringLiteral("%1:%2: bad code point \"%3\"").arg(file).arg(line).arg(hex));
        const char32_t c = code;
        emoji.append(QString::fromUcs4(&c, 1));
    }
    return emoji;
}

QByteArray readInput(const QString& path, const char* package)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        catalogGenFail(QStringLiteral("cannot read %1 (from the Debian package %2): %3")
                           .arg(path, QString::fromLatin1(package), file.errorString()));
    return file.readAll();
}

void readAnnotations(const QString& path, QHash<QString, CatalogGenAnnotation>& annotations)
{
    QXmlStreamReader xml(readInput(path, "unicode-cldr-core"));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"annotation")
            continue;
        const QString cp = withoutVariation(xml.attributes().value(QLatin1StringView("cp")).toString());
        const bool tts = xml.attributes().value(QLatin1StringView("type")) == u"tts";
        const QString text = xml.readElementText().trimmed();
        CatalogGenAnnotation& annotation = annotations[cp];
        if (tts) {
            annotation.name = text;
        } else {
            for (const QString& keyword : text.split(u'|', Qt::SkipEmptyParts))
                annotation.keywords.append(keyword.trimmed());
        }
    }
    if (xml.hasError())
        catalogGenFail(QStringLiteral("%1: %2 (line %3)")
                           .arg(path, xml.errorString())
                           .arg(xml.lineNumber()));
}

// A C++ string literal of `text` in UTF-8: bytes outside printable ASCII as octal escapes (which
// take at most three digits, so no following character can join them).
QByteArray literal(const QString& text)
{
    QByteArray out("\"");
    for (const char byte : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(byte);
        if (u < 0x20 || u >= 0x7F || byte == '"' || byte == '\\')
            out += '\\' + QByteArray::number(u, 8).rightJustified(3, '0');
        else
            out += byte;
    }
    out += '"';
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        catalogGenFail(QStringLiteral(
            "usage: emoji_catalog_gen <emoji-test.txt> <annotations/ru.xml> "
            "<annotationsDerived/ru.xml> <out.cpp>"));

    const QString testPath = args.at(1);
    const QString testText = QString::fromUtf8(readInput(testPath, "unicode-data"));

    QStringList categories;
    QList<CatalogGenEntry> entries;
    QHash<QString, qsizetype> baseByKey;
    QList<QString> orphanTones;
    bool skipGroup = false;
    int lineNumber = 0;
    for (const QString& line : testText.split(u'\n')) {
        ++lineNumber;
        if (line.startsWith(u"# group:")) {
            const QString group = line.mid(8).trimmed();
            skipGroup = group == u"Component";
            if (!skipGroup)
                categories.append(group);
            continue;
        }
        if (skipGroup || line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype semicolon = line.indexOf(u';');
        const qsizetype hash = line.indexOf(u'#', semicolon);
        if (semicolon < 0 || hash < 0)
            continue;
        if (line.mid(semicolon + 1, hash - semicolon - 1).trimmed() != u"fully-qualified")
            continue;
        if (categories.isEmpty())
            catalogGenFail(QStringLiteral("%1:%2: an emoji before any group").arg(testPath).arg(lineNumber));
        const QString emoji = fromCodePoints(line.left(semicolon), testPath, lineNumber);
        const QString key = toneKey(emoji);
        if (hasTone(emoji)) {
            const auto base = baseByKey.constFind(key);
            if (base != baseByKey.cend())
                entries[*base].tones.append(emoji);
            else
                orphanTones.append(emoji);
            continue;
        }
        baseByKey.insert(key, entries.size());
        entries.append({ emoji, int(categories.size() - 1), {} });
    }
    if (entries.isEmpty())
        catalogGenFail(QStringLiteral("%1: no fully-qualified emoji").arg(testPath));
    // A toned form listed before its base (none in the data known today) stays selectable as an
    // emoji of its own, in its base's category when there is one.
    for (const QString& emoji : std::as_const(orphanTones)) {
        const auto base = baseByKey.constFind(toneKey(emoji));
        if (base != baseByKey.cend())
            entries[*base].tones.append(emoji);
        else
            entries.append({ emoji, int(categories.size() - 1), {} });
    }

    QHash<QString, CatalogGenAnnotation> annotations;
    readAnnotations(args.at(2), annotations);
    QHash<QString, CatalogGenAnnotation> derived;
    readAnnotations(args.at(3), derived);

    QByteArray out;
    out += "// Generated by emoji_catalog_gen from emoji-test.txt and the CLDR Russian annotations.\n"
           "// Do not edit.\n\n"
           "#include \"features/chat/emoji_catalog_data.h\"\n\n"
           "namespace korvane::emoji_catalog_data {\n\n";
    out += "const char* const categories[] = {\n";
    for (const QString& category : std::as_const(categories))
        out += "    " + literal(category) + ",\n";
    out += "};\nconst int categoryCount = " + QByteArray::number(categories.size()) + ";\n\n";

    out += "const char* const tones[] = {\n";
    int toneCount = 0;
    for (const CatalogGenEntry& entry : std::as_const(entries))
        for (const QString& tone : entry.tones) {
            out += "    " + literal(tone) + ",\n";
            ++toneCount;
        }
    if (toneCount == 0)
        out += "    nullptr,\n";
    out += "};\nconst int toneCount = " + QByteArray::number(toneCount) + ";\n\n";

    out += "const Entry entries[] = {\n";
    int firstTone = 0;
    for (const CatalogGenEntry& entry : std::as_const(entries)) {
        const QString key = withoutVariation(entry.emoji);
        CatalogGenAnnotation annotation = annotations.value(key);
        const CatalogGenAnnotation extra = derived.value(key);
        if (annotation.name.isEmpty())
            annotation.name = extra.name;
        if (annotation.keywords.isEmpty())
            annotation.keywords = extra.keywords;
        out += "    { " + literal(entry.emoji) + ", " + literal(annotation.name) + ", "
            + literal(annotation.keywords.join(u'|')) + ", " + QByteArray::number(entry.category)
            + ", " + QByteArray::number(firstTone) + ", "
            + QByteArray::number(entry.tones.size()) + " },\n";
        firstTone += int(entry.tones.size());
    }
    out += "};\nconst int entryCount = " + QByteArray::number(entries.size()) + ";\n\n";
    out += "} // namespace korvane::emoji_catalog_data\n";

    QSaveFile file(args.at(4));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit())
        catalogGenFail(QStringLiteral("cannot write %1: %2").arg(args.at(4), file.errorString()));
    return 0;
}
