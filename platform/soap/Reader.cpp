/*
 * Reads a SOAP response, or one standalone XML value, into registered objects and plain fields,
 * refusing DTDs, entity references, stray text and anything after the envelope. Feeder hands the
 * bytes to a QXmlStreamReader piece by piece and swaps long plain text runs for marker processing
 * instructions. Reader pulls every token through token(), which refills from Feeder and keeps a
 * stack of namespace scopes. Its text, base64 and capture readers turn the markers back into the
 * document's own bytes. value() dispatches on the TypeRef kind, objectContent() matches child
 * elements to a class's flattened members, and variant() follows xsi:type; readResponse() walks
 * Envelope, Header, Body, Fault and the answer's parts, failing with SoapError or SoapFault.
 */
#include "platform/soap/Reader.h"
#include "platform/soap/Serializer.h"
#include "platform/soap/XmlCopy.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zelta::soap {

namespace {

// The older XML Schema namespace; variant() treats a type in it like one in the current schema or
// SOAP encoding namespace.
constexpr char kXsd1999Ns[] = "http://www.w3.org/1999/XMLSchema";

// Hands the document to the XML reader a piece at a time, and keeps long
// runs of character data (a base64 document of many megabytes) out of it:
// each is replaced by a processing instruction naming it, and read straight
// from the document's bytes where it is needed. The XML reader would
// otherwise hold such a text twice over in UTF-16.
class Feeder {
public:
    // At most this many bytes (4 MiB) start being scanned per feedMore() call, but a text run or
    // construct that crosses the limit is followed to its end, so a piece can be longer.
    static constexpr qsizetype kChunk = 4 << 20;
    // Text between markup shorter than 64 KiB is always left in the piece; only runs of at least
    // this length are taken out.
    static constexpr qsizetype kLongRun = 64 * 1024;

    // The processing-instruction target carries 64 random bits as 16 hex digits, so one written in
    // the document itself is not likely to share it and be read as a run.
    Feeder(const QByteArray& doc, QXmlStreamReader& r) : doc(doc), r(r) {
        target = QStringLiteral("zrun%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                              QLatin1Char('0'));
        // Runs are read as UTF-8 or Latin-1 bytes: a document in another
        // encoding goes to the XML reader whole.
        const QByteArray head = doc.left(256);
        // A UTF-16 byte order mark, or a zero byte in either of the first two places, means a wide
        // encoding whose text cannot be read back byte by byte, so nothing is taken out.
        if (head.startsWith("\xFE\xFF") || head.startsWith("\xFF\xFE") ||
            (head.size() > 1 && head[0] == 0) || (head.size() > 1 && head[1] == 0)) {
            extract = false;
        } else {
            // Only a declaration at the document's start within its first 256 bytes is looked at;
            // with none the document counts as UTF-8.
            static const QRegularExpression enc(
                QStringLiteral(R"(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])"));
            const auto m = enc.match(QString::fromLatin1(head));
            const QString e = m.hasMatch() ? m.captured(1).toLower() : QStringLiteral("utf-8");
            // Latin-1 and ASCII runs are decoded as Latin-1 later; any other named encoding, for
            // example windows-1252, turns extraction off and the reader gets everything.
            if (e == QLatin1String("iso-8859-1") || e == QLatin1String("latin1") ||
                e == QLatin1String("us-ascii"))
                latin1 = true;
            else if (e != QLatin1String("utf-8") && e != QLatin1String("utf8"))
                extract = false;
        }
    }

    // Gives the XML reader its next piece; false when everything was given.
    bool feedMore() {
        // pos, state and quote persist between calls: an opener stepped over just before the piece
        // limit leaves state in that construct, and the next call closes it first.
        const qsizetype size = doc.size();
        if (pos >= size) return false;
        const char* d = doc.constData();
        const qsizetype end = std::min(size, pos + kChunk);
        // piece collects what the reader will get; from is the first byte not yet copied into it,
        // and moves past each run taken out.
        QByteArray piece;
        qsizetype from = pos;
        while (pos < end) {
            if (state == Content) {
                // The search for '<' runs to the end of the document rather than the piece limit,
                // so a run is always judged whole and never split between pieces.
                const char* lt = static_cast<const char*>(std::memchr(d + pos, '<', size - pos));
                const qsizetype stop = lt ? lt - d : size;
                // Bytes before the run are copied, then a marker whose data is the run's index
                // replaces it. Example: 100 000 plain bytes at offset 500 become runs[0] = {500,
                // 100000} and the marker with data 0; from jumps to the run's end.
                if (extract && stop - pos >= kLongRun && plainRun(pos, stop)) {
                    piece.append(d + from, pos - from);
                    piece.append(
                        QStringLiteral("<?%1 %2?>").arg(target).arg(runs.size()).toLatin1());
                    runs.append({pos, stop - pos});
                    from = stop;
                }
                pos = stop;
                // With no '<' left the document's trailing text has been consumed; otherwise
                // opener() steps over the '<' and picks the construct.
                if (pos < size) opener();
                continue;
            }
            // Inside a tag, comment, CDATA section or processing instruction nothing is taken out:
            // the scan only looks for its close.
            closeConstruct();
        }
        // Only possible on the first call, when the whole document fits one piece and no run was
        // taken out.
        if (piece.isEmpty() && from == 0 && pos == size) {
            // The whole document in one piece with nothing left out: the
            // reader shares the caller's bytes rather than a copy of them.
            r.addData(doc);
            return true;
        }
        // Copies everything after the last run (or from the piece's start) up to where scanning
        // stopped.
        piece.append(d + from, pos - from);
        r.addData(piece);
        return true;
    }

    // A run's byte offset and length within the document.
    struct Run {
        qsizetype pos;
        qsizetype size;
    };
    // The run a processing instruction stands for, or null when it is not one of ours.
    const Run* runOf(QStringView piTarget, QStringView data) const {
        // The data is the run's index as written by feedMore(); a target of another name, a
        // non-number or an index out of range gives null.
        if (piTarget != target) return nullptr;
        bool ok = false;
        const int i = data.trimmed().toInt(&ok);
        return ok && i >= 0 && i < runs.size() ? &runs[i] : nullptr;
    }
    // Points into the caller's array, which Feeder holds by reference, so that array must outlive
    // the reader.
    const char* bytes(const Run& run) const { return doc.constData() + run.pos; }

    // Set when the declaration names Latin-1 or ASCII; runText() then decodes runs as Latin-1
    // rather than UTF-8.
    bool latin1 = false;

private:
    // Where the byte scan stands: Content is between markup, the others inside a construct opened
    // by opener().
    enum State { Content, Tag, Comment, CData, Pi };

    // Character data with no reference and no "]]>" reads the same byte
    // for byte: only such a run is taken out.
    bool plainRun(qsizetype from, qsizetype to) const {
        const char* d = doc.constData();
        // A run with '&' would have references expanded, and ']]>' may not appear in character
        // data, so such a run reads differently from its bytes and goes to the XML reader.
        if (std::memchr(d + from, '&', to - from)) return false;
        return !QByteArrayView(d + from, to - from).contains("]]>");
    }
    // Called with pos on a '<'; sets the state for the construct it opens and steps over the
    // opener's characters.
    void opener() {
        const QByteArrayView rest(doc.constData() + pos, doc.size() - pos);
        if (rest.startsWith("<!--")) {
            // The comment and CDATA openers are tried before the bare "<!" they begin with, or
            // they would be taken for a declaration.
            state = Comment, pos += 4;
        } else if (rest.startsWith("<![CDATA[")) {
            state = CData, pos += 9;
        } else if (rest.startsWith("<?")) {
            state = Pi, pos += 2;
        } else if (rest.startsWith("<!")) {
            // A document type declaration: the XML reader refuses it, and
            // nothing after it is taken out.
            extract = false;
            state = Tag, pos += 2;
        } else {
            state = Tag, pos += 1;
        }
    }
    void closeConstruct() {
        const char* d = doc.constData();
        const qsizetype size = doc.size();
        // Moves past the first closing marker from pos, or to the document's end when there is
        // none, and returns to Content.
        auto after = [&](const char* close) {
            const qsizetype at = QByteArrayView(d + pos, size - pos).indexOf(close);
            pos = at < 0 ? size : pos + at + qsizetype(std::strlen(close));
            state = Content;
        };
        switch (state) {
        case Comment:
            return after("-->");
        case CData:
            return after("]]>");
        case Pi:
            return after("?>");
        case Tag:
            // A '>' inside a quoted attribute value does not end the tag: in <a b="x>y"> the tag
            // ends at the last '>'. quote keeps the open quote across calls.
            while (pos < size) {
                const char c = d[pos++];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    state = Content;
                    return;
                }
            }
            return;
        case Content:
            return;
        }
    }

    // Held by reference: the bytes runs point into are the caller's.
    const QByteArray& doc;
    QXmlStreamReader& r;
    QString target;
    // Indexed by the number a marker carries, in the order the runs were met.
    QList<Run> runs;
    qsizetype pos = 0;
    State state = Content;
    // The quote character of an open attribute value, or 0 outside one.
    char quote = 0;
    // Cleared for an encoding runs cannot be read in, and once a declaration is seen.
    bool extract = true;
};

// Decodes base64 given in pieces, whitespace skipped, into one byte array.
class Base64Sink {
public:
    // Decoded bytes are appended to the caller's array; the sink keeps only the undecoded tail.
    explicit Base64Sink(QByteArray& out) : out(out) {}
    // Works in 1 MiB blocks: whitespace is dropped, the previous call's leftover goes in front,
    // and only a multiple of four characters is decoded. Example: 2 pending plus 7 new non-space
    // characters make 9; 8 are decoded and 1 is kept for the next call.
    bool add(const char* p, qsizetype n) {
        for (qsizetype from = 0; from < n; from += kBlock) {
            const qsizetype len = std::min(kBlock, n - from);
            QByteArray block = pending;
            block.reserve(pending.size() + len);
            for (qsizetype i = 0; i < len; ++i) {
                const char c = p[from + i];
                if (c != ' ' && c != '\n' && c != '\r' && c != '\t') block.append(c);
            }
            const qsizetype whole = block.size() / 4 * 4;
            pending = block.mid(whole);
            // Fewer than four characters in hand: nothing to decode until more arrive.
            if (whole == 0) continue;
            block.truncate(whole);
            auto res =
                QByteArray::fromBase64Encoding(block, QByteArray::AbortOnBase64DecodingErrors);
            if (!res) return false;
            out.append(*res);
        }
        return true;
    }
    // One to three characters left over mean the text ended inside a group of four.
    bool finish() const { return pending.isEmpty(); }

private:
    // Bounds the temporary copy made of each block.
    static constexpr qsizetype kBlock = 1 << 20;
    QByteArray& out;
    QByteArray pending;
};

// Decodes a run's bytes as the XML reader would have: Latin-1 or stateless UTF-8, setting *ok
// false on invalid UTF-8. Runs hold no references, so only line breaks need work. Example:
// "a\r\nb\rc" becomes "a\nb\nc".
QString normalizedRunText(const char* p, qsizetype n, bool latin1, bool* ok) {
    QString s;
    *ok = true;
    if (latin1) {
        s = QString::fromLatin1(p, n);
    } else {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        s = dec.decode(QByteArrayView(p, n));
        if (dec.hasError()) *ok = false;
    }
    // As an XML reader does: a line break is one line feed.
    if (s.contains(QLatin1Char('\r'))) {
        s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return s;
}

// Filled by capture() for variant(): whether the element had any child element, and its own text
// at the top level.
struct Captured {
    bool hadElements = false;
    QString text;
};

// Pull parser over one document; every reader method starts on a token and leaves the reader after
// the element it consumed.
class Reader {
public:
    // feeder takes r by reference; members are built in declaration order, r first, so it exists
    // when feeder is made. Nothing is fed until the first token() call meets a premature end.
    Reader(const QByteArray& xml, bool rpc, const ReaderLimits& limits)
        : feeder(xml, r), rpc(rpc), limits(limits), reg(RemClassRegistry::instance()) {
        // readValue() builds a Reader directly, so the size limit is checked here as well as in
        // readResponse().
        if (xml.size() > limits.maxDocument)
            throw SoapError(QStringLiteral("Resposta grande demais (%1 bytes).").arg(xml.size()));
    }

    // Never returns, so switch cases that call it do not fall through; the message carries the
    // reader's current line.
    [[noreturn]] void fail(const QString& what) {
        throw SoapError(
            QStringLiteral("Resposta SOAP recusada (linha %1): %2").arg(r.lineNumber()).arg(what));
    }

    // Every token passes here, so the namespaces in scope are known (the
    // reader names a type in an attribute by its prefix).
    QXmlStreamReader::TokenType token() {
        // A premature end means the reader has used all it was given: feedMore() adds the next
        // piece and reading resumes at the same token. When nothing is left the error comes back
        // as Invalid.
        for (;;) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::Invalid &&
                r.error() == QXmlStreamReader::PrematureEndOfDocumentError && feeder.feedMore())
                continue;
            // One scope is pushed for every start element, even one declaring nothing, so the pop
            // on its end always matches.
            if (t == QXmlStreamReader::StartElement) {
                QList<QPair<QString, QString>> decls;
                for (const auto& d : r.namespaceDeclarations())
                    decls.append({d.prefix().toString(), d.namespaceUri().toString()});
                scopes.append(std::move(decls));
            } else if (t == QXmlStreamReader::EndElement && !scopes.isEmpty()) {
                scopes.removeLast();
            }
            return t;
        }
    }
    // The innermost declaration of the prefix wins; an empty prefix finds the default namespace,
    // and an undeclared one gives an empty string.
    QString namespaceForPrefix(const QString& prefix) const {
        for (qsizetype i = scopes.size() - 1; i >= 0; --i)
            for (const auto& d : scopes[i])
                if (d.first == prefix) return d.second;
        return {};
    }
    QList<QList<QPair<QString, QString>>> scopes;

    const Feeder::Run* ourRun() const {
        return r.tokenType() == QXmlStreamReader::ProcessingInstruction
                   ? feeder.runOf(r.processingInstructionTarget(), r.processingInstructionData())
                   : nullptr;
    }
    // Fails the whole read on invalid UTF-8 rather than keeping replacement characters.
    QString runText(const Feeder::Run& run) {
        bool ok = false;
        QString s = normalizedRunText(feeder.bytes(run), run.size, feeder.latin1, &ok);
        if (!ok) fail(QStringLiteral("texto que não é UTF-8 válido."));
        return s;
    }

    // Next start or end element; refuses DTDs and entity references before
    // anything is expanded, and stray text between elements.
    QXmlStreamReader::TokenType next() {
        for (;;) {
            const auto t = token();
            switch (t) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::EndElement:
            case QXmlStreamReader::EndDocument:
                return t;
            case QXmlStreamReader::DTD:
                fail(QStringLiteral("declaração de DTD não é aceita."));
            case QXmlStreamReader::EntityReference:
                fail(QStringLiteral("referência a entidade não é aceita."));
            case QXmlStreamReader::Invalid:
                fail(r.errorString());
            // Whitespace between elements is ignored; any other text is refused, quoting its first
            // 40 characters.
            case QXmlStreamReader::Characters:
                if (!r.isWhitespace())
                    fail(QStringLiteral("texto inesperado \"%1\".").arg(r.text().left(40)));
                continue;
            case QXmlStreamReader::ProcessingInstruction:
                // A run between elements is text too; it is ignored only when all whitespace.
                if (const auto* run = ourRun()) {
                    const QString s = runText(*run);
                    if (!s.trimmed().isEmpty())
                        fail(QStringLiteral("texto inesperado \"%1\".").arg(s.left(40)));
                }
                continue;
            default:
                // Comments, other processing instructions and the document start are skipped.
                continue;
            }
        }
    }

    void expectStart(QLatin1String ns, QLatin1String name) {
        if (next() != QXmlStreamReader::StartElement || r.name() != name || r.namespaceUri() != ns)
            fail(QStringLiteral("esperado o elemento %1.").arg(name));
    }

    // Text content of the current element; no child elements. Its size is
    // bounded by the document's.
    QString text() {
        // Characters and restored runs are concatenated; CDATA sections arrive as Characters,
        // while comments and other processing instructions add nothing.
        QString out = QStringLiteral(""); // an empty element is empty text, not nil
        for (;;) {
            const auto t = token();
            if (t == QXmlStreamReader::Characters) {
                out += r.text();
            } else if (t == QXmlStreamReader::EndElement) {
                return out;
            } else if (t == QXmlStreamReader::StartElement) {
                fail(QStringLiteral("elemento <%1> onde se esperava texto.").arg(r.name()));
            } else if (t == QXmlStreamReader::EntityReference) {
                fail(QStringLiteral("referência a entidade não é aceita."));
            } else if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::DTD) {
                fail(r.hasError() ? r.errorString() : QStringLiteral("DTD não é aceita."));
            } else if (const auto* run = ourRun()) {
                out += runText(*run);
            }
        }
    }

    // Base64 content decoded as it comes: a long run straight from the
    // document's bytes.
    QByteArray base64() {
        // Character tokens are decoded as they arrive, so the whole base64 text is never held as
        // one string.
        QByteArray out;
        Base64Sink sink(out);
        for (;;) {
            const auto t = token();
            if (t == QXmlStreamReader::Characters) {
                const QByteArray piece = r.text().toLatin1();
                if (!sink.add(piece.constData(), piece.size()))
                    fail(QStringLiteral("base64 inválido."));
            } else if (t == QXmlStreamReader::EndElement) {
                if (!sink.finish()) fail(QStringLiteral("base64 inválido."));
                return out;
            } else if (t == QXmlStreamReader::StartElement) {
                fail(QStringLiteral("elemento <%1> onde se esperava texto.").arg(r.name()));
            } else if (t == QXmlStreamReader::EntityReference) {
                fail(QStringLiteral("referência a entidade não é aceita."));
            } else if (t == QXmlStreamReader::Invalid || t == QXmlStreamReader::DTD) {
                fail(r.hasError() ? r.errorString() : QStringLiteral("DTD não é aceita."));
            } else if (const auto* run = ourRun()) {
                // Reserves 3 bytes per 4 characters plus 3: a run of 100 000 bytes reserves 75 003
                // more; whitespace in the run only makes this too large.
                out.reserve(out.size() + run->size / 4 * 3 + 3);
                // Base64 characters are single bytes in both UTF-8 and Latin-1, so the run's bytes
                // go to the sink without decoding to UTF-16.
                if (!sink.add(feeder.bytes(*run), run->size))
                    fail(QStringLiteral("base64 inválido."));
            }
        }
    }

    // Only "true" and "1" count; "false" or any other value reads the element as not nil.
    bool isNil() {
        const auto v = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("nil"));
        return v == QLatin1String("true") || v == QLatin1String("1");
    }

    // A nil element may hold whitespace or comments; a child element makes it fail here and text
    // fails in next().
    void skipEmpty() {
        if (next() != QXmlStreamReader::EndElement)
            fail(QStringLiteral("elemento nulo com conteúdo."));
    }

    // The current element's start, declaring every namespace in scope that
    // it does not declare itself, so the copy stands on its own (prefixes in
    // attribute values and text included).
    void writeStandaloneStart(QXmlStreamWriter& w) {
        w.writeStartElement(r.qualifiedName().toString());
        QSet<QString> declared;
        // Innermost first, so a prefix redeclared inside wins and outer declarations of it are
        // skipped; the current element's own declarations are in the last scope.
        for (qsizetype i = scopes.size() - 1; i >= 0; --i) {
            for (const auto& d : scopes[i]) {
                if (declared.contains(d.first)) continue;
                declared.insert(d.first);
                w.writeAttribute(d.first.isEmpty() ? QStringLiteral("xmlns")
                                                   : QStringLiteral("xmlns:") + d.first,
                                 d.second);
            }
        }
        // If the element's own prefix was not among those, its namespace is declared for it too.
        const QString own = r.prefix().toString();
        if (!declared.contains(own) && !r.namespaceUri().isEmpty())
            w.writeAttribute(own.isEmpty() ? QStringLiteral("xmlns")
                                           : QStringLiteral("xmlns:") + own,
                             r.namespaceUri().toString());
        for (const auto& a : r.attributes())
            w.writeAttribute(a.qualifiedName().toString(), a.value().toString());
    }

    // An element copied whole as XML text (kept elements, embedded
    // documents, fault detail).
    // `standalone`: the copy declares every namespace in scope (kept
    // elements); otherwise only its own prefix (an embedded document).
    QString capture(bool includeSelf, int depth, Captured* info = nullptr, bool standalone = true) {
        // Starts on a start element and reads through its end; level counts open children, and
        // depth plus level must stay within maxDepth.
        QString out;
        QXmlStreamWriter w(&out);
        // includeSelf writes the element itself; without it only its content is copied, and each
        // top-level child becomes a root of the copy.
        if (includeSelf) {
            if (standalone)
                writeStandaloneStart(w);
            else
                detail::copyToken(r, w, true);
        }
        int level = 0;
        for (;;) {
            const auto t = token();
            if (t == QXmlStreamReader::DTD || t == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("DTD ou entidade não é aceita."));
            if (t == QXmlStreamReader::Invalid) fail(r.errorString());
            if (t == QXmlStreamReader::StartElement) {
                if (++level + depth > limits.maxDepth)
                    fail(QStringLiteral("aninhamento profundo demais."));
                if (info) info->hadElements = true;
            }
            // An end at level 0 is the captured element's own. Example: <a><b/></a> takes level to
            // 1 at <b>, back to 0 at </b>, and ends at </a>.
            if (t == QXmlStreamReader::EndElement && level-- == 0) {
                if (includeSelf) w.writeEndElement();
                break;
            }
            // A restored run is written as characters, and counts as the element's own text when
            // at level 0.
            if (const auto* run = ourRun()) {
                const QString s = runText(*run);
                if (info && level == 0) info->text += s;
                w.writeCharacters(s);
                continue;
            }
            if (info && level == 0 && t == QXmlStreamReader::Characters) info->text += r.text();
            // Without includeSelf, a top-level child's start is written as a root (with all
            // namespaces in scope when standalone); deeper elements are copied plainly.
            if (!includeSelf && level == 1 && t == QXmlStreamReader::StartElement) {
                if (standalone)
                    writeStandaloneStart(w);
                else
                    detail::copyToken(r, w, true);
            } else {
                detail::copyToken(r, w, false);
            }
        }
        return out;
    }

    // The trimmed text is parsed as qlonglong and must fall in [lo, hi]; "300" as unsignedByte
    // fails, and so does empty text.
    template <class T> T integer(qlonglong lo, qlonglong hi, const char* type) {
        const QString s = text().trimmed();
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (!ok || v < lo || v > hi)
            fail(QStringLiteral("valor \"%1\" não é %2.").arg(s.left(40), QLatin1String(type)));
        return T(v);
    }
    // Only the four schema literals are accepted, after trimming; "True" fails.
    bool boolean() {
        const QString s = text().trimmed();
        if (s == QLatin1String("true") || s == QLatin1String("1")) return true;
        if (s == QLatin1String("false") || s == QLatin1String("0")) return false;
        fail(QStringLiteral("valor \"%1\" não é boolean.").arg(s.left(40)));
    }
    double real() {
        const QString s = text().trimmed();
        bool ok = false;
        double d = s.toDouble(&ok);
        if (!ok) {
            if (s == QLatin1String("INF"))
                d = qInf(), ok = true;
            else if (s == QLatin1String("-INF"))
                d = -qInf(), ok = true;
            else if (s == QLatin1String("NaN"))
                d = qQNaN(), ok = true;
        }
        if (!ok) fail(QStringLiteral("valor \"%1\" não é double.").arg(s.left(40)));
        return d;
    }
    // Compared byte for byte after trimming; the value stored is the literal's position in
    // e->literals.
    int literal(const EnumInfo* e) {
        const QByteArray s = text().trimmed().toUtf8();
        for (int i = 0; i < e->count; ++i)
            if (s == e->literals[i]) return i;
        fail(QStringLiteral("valor \"%1\" não pertence a %2.")
                 .arg(QString::fromUtf8(s.left(40)), QLatin1String(e->name)));
    }
    // The caller owns the returned object; a SoapError from parsing is rethrown through fail() so
    // it carries the line.
    TRemotable* wrapper(Kind k) {
        try {
            return k == Kind::DateTime ? static_cast<TRemotable*>(TXSDateTime::fromXml(text()))
                                       : new TXSDecimal(text());
        } catch (const SoapError& e) {
            fail(e.message());
        }
    }
    // The declared class, or the one the sender named in xsi:type when it
    // is a kind of it.
    const ClassInfo* actualClass(const ClassInfo* cls) {
        // Without xsi:type the declared class stands; otherwise the registry is asked for a class
        // of that name that fits cls.
        const auto typeAttr = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("type"));
        if (typeAttr.isEmpty()) return cls;
        const auto [ns, local] = qname(typeAttr);
        if (const ClassInfo* named = reg.findClass(ns, local, cls)) return named;
        // An unknown name is still accepted when it is cls's own XML name or registered name; for
        // example xsi:type="p:Other", with Other unregistered, fails.
        if (local != QLatin1String(cls->xmlName) && local != reg.xmlNameOf(cls))
            fail(QStringLiteral("tipo %1 não serve onde se espera %2.")
                     .arg(local, QLatin1String(cls->xmlName)));
        return cls;
    }
    // Splits "p:local" and resolves p in the current scopes; with no colon the default namespace
    // applies and the whole text is the local name (mid(0)).
    std::pair<QString, QString> qname(QStringView text) const {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const QString prefix = colon < 0 ? QString() : text.left(colon).toString();
        return {namespaceForPrefix(prefix), text.mid(colon + 1).toString()};
    }

    // Nil was already handled by value(), so this reads a plain T through a non-nullable TypeRef
    // and stores it in the optional.
    template <class T> void readOptional(void* addr, Kind k, int depth) {
        auto& slot = *static_cast<std::optional<T>*>(addr);
        T v{};
        value(TypeRef{k, nullptr, false}, &v, 0, {}, depth);
        slot = v;
    }

    void value(const TypeRef& t, void* addr, quint8 flags, const QString& itemName, int depth);
    void variant(TVariant& out, const TypeRef* hint, int depth);
    void objectContent(TRemotable* o, int depth);
    void arrayItems(const ArrayInfo& a, void* addr, const QString& itemName, int depth);
    void appendItem(const TypeRef& item, void* addr, int depth);
    void nilValue(const TypeRef& t, void* addr, const QString& name);

    // A class's members as the elements of one of its objects name them,
    // base class first (the schema's order), worked out once per document.
    struct FlatMember {
        // The class that declares the member, whose namespace the member's element uses.
        const ClassInfo* level;
        const MemberInfo* member;
        QLatin1String name;
        // The member a name finds (the most derived class declaring it wins).
        bool first;
    };
    // Lists members base first, then marks each as first unless a more derived class, or an
    // earlier member of its own class, has the name. Example: Base{id, name}, Derived{name} give
    // [id, name, name] with first = true, false, true. Cached per leaf class for the document.
    const std::vector<FlatMember>& flatOf(const ClassInfo* leaf) {
        auto it = flatCache.find(leaf);
        if (it != flatCache.end()) return it->second;
        std::vector<const ClassInfo*> chain;
        for (const ClassInfo* c = leaf; c; c = c->base)
            chain.push_back(c);
        std::vector<FlatMember> flat;
        for (auto c = chain.rbegin(); c != chain.rend(); ++c)
            for (int i = 0; i < (*c)->memberCount; ++i)
                flat.push_back(
                    {*c, &(*c)->members[i], QLatin1String((*c)->members[i].name), false});
        QSet<QLatin1String> seen;
        // Levels are walked from the most derived class; its members are the last memberCount
        // entries of the range still unvisited.
        for (size_t level = 0, end = flat.size(); level < chain.size(); ++level) {
            const size_t begin = end - size_t(chain[level]->memberCount);
            QSet<QLatin1String> here;
            for (size_t i = begin; i < end; ++i) {
                flat[i].first = !seen.contains(flat[i].name) && !here.contains(flat[i].name);
                here.insert(flat[i].name);
            }
            seen.unite(here);
            end = begin;
        }
        return flatCache.emplace(leaf, std::move(flat)).first->second;
    }
    // Registry lookups are cached by info pointer for the life of the reader.
    const QString& nsOf(const void* info) {
        auto it = nsCache.find(info);
        if (it == nsCache.end()) it = nsCache.emplace(info, reg.namespaceOf(info)).first;
        return it->second;
    }
    const QString& itemNameOf(const FlatMember& m) {
        auto it = itemNames.find(m.member);
        if (it == itemNames.end())
            it = itemNames.emplace(m.member, reg.itemNameOf(m.level, m.name)).first;
        return it->second;
    }
    // Whether the current element's namespace is the member's: the same
    // name in another namespace is not this member.
    bool inMembersNamespace(const FlatMember& m) {
        // RPC ignores namespaces and a Reference member takes any; an Unqualified member must have
        // none; others must be in the declaring class's namespace, not the leaf's.
        if (rpc || (m.member->flags & Reference)) return true;
        const QStringView ns = r.namespaceUri();
        return (m.member->flags & Unqualified) ? ns.isEmpty() : ns == nsOf(m.level);
    }

    QXmlStreamReader r;
    Feeder feeder;
    bool rpc;
    const ReaderLimits& limits;
    RemClassRegistry& reg;
    // All three caches live only as long as this reader, one document.
    std::unordered_map<const ClassInfo*, std::vector<FlatMember>> flatCache;
    std::unordered_map<const void*, QString> nsCache;
    std::unordered_map<const MemberInfo*, QString> itemNames;
};

// A nil element: the value's own null, where it has one.
void Reader::nilValue(const TypeRef& t, void* addr, const QString& name) {
    // A nullable scalar is stored as std::optional and becomes empty.
    if (t.nullable) {
        switch (t.kind) {
        case Kind::Int:
        case Kind::Enum:
            static_cast<std::optional<int>*>(addr)->reset();
            return;
        case Kind::Int64:
            static_cast<std::optional<qint64>*>(addr)->reset();
            return;
        case Kind::Bool:
            static_cast<std::optional<bool>*>(addr)->reset();
            return;
        case Kind::Double:
            static_cast<std::optional<double>*>(addr)->reset();
            return;
        case Kind::UByte:
            static_cast<std::optional<quint8>*>(addr)->reset();
            return;
        case Kind::Short:
            static_cast<std::optional<qint16>*>(addr)->reset();
            return;
        default:
            break;
        }
    }
    switch (t.kind) {
    case Kind::Object:
    case Kind::DateTime:
    case Kind::Decimal:
        // Objects and wrappers are set to null through replaceOwned().
        replaceOwned(*static_cast<TRemotable**>(addr), static_cast<TRemotable*>(nullptr));
        return;
    case Kind::String:
    case Kind::XmlDocument:
        *static_cast<QString*>(addr) = QString();
        return;
    case Kind::Variant:
        *static_cast<TVariant*>(addr) = TVariant();
        return;
    case Kind::Array:
        // A nil list reads as an empty one: the lists have no null.
        switch (t.array()->item.kind) {
        case Kind::Object:
            replaceOwnedArray(*static_cast<ObjectArray*>(addr), {});
            return;
        case Kind::String:
            static_cast<QStringList*>(addr)->clear();
            return;
        case Kind::Int:
        case Kind::Enum:
            static_cast<QList<int>*>(addr)->clear();
            return;
        case Kind::Int64:
            static_cast<QList<qint64>*>(addr)->clear();
            return;
        case Kind::Variant:
            static_cast<QList<TVariant>*>(addr)->clear();
            return;
        default:
            // Other item kinds are kept as one QByteArray.
            static_cast<QByteArray*>(addr)->clear();
            return;
        }
    default:
        // Any other kind, such as a plain int or bool, refuses nil.
        fail(QStringLiteral("elemento nulo em <%1>, que não aceita nulo.").arg(name));
    }
}

void Reader::value(const TypeRef& t, void* addr, quint8 flags, const QString& itemName, int depth) {
    // Each nested object or array adds one to depth, so this bounds recursion.
    if (depth > limits.maxDepth) fail(QStringLiteral("aninhamento profundo demais."));
    if (t.kind == Kind::XmlDocument) {
        *static_cast<QString*>(addr) = capture((flags & Reference) != 0, depth, nullptr, false);
        return;
    }
    if (t.kind == Kind::Variant) {
        // variant() checks nil itself, so it goes first too.
        variant(*static_cast<TVariant*>(addr), nullptr, depth);
        return;
    }
    if (isNil()) {
        // The name is taken before skipEmpty() moves the reader to the end element, for
        // nilValue()'s message.
        const QString name = r.name().toString();
        skipEmpty();
        nilValue(t, addr, name);
        return;
    }
    if (t.nullable) {
        switch (t.kind) {
        case Kind::Int:
        case Kind::Enum:
            // A nullable enum is read straight into std::optional<int>; the other nullable scalars
            // go through readOptional().
            if (t.kind == Kind::Enum) {
                *static_cast<std::optional<int>*>(addr) = literal(t.enumeration());
                return;
            }
            return readOptional<int>(addr, Kind::Int, depth);
        case Kind::Int64:
            return readOptional<qint64>(addr, Kind::Int64, depth);
        case Kind::Bool:
            return readOptional<bool>(addr, Kind::Bool, depth);
        case Kind::Double:
            return readOptional<double>(addr, Kind::Double, depth);
        case Kind::UByte:
            return readOptional<quint8>(addr, Kind::UByte, depth);
        case Kind::Short:
            return readOptional<qint16>(addr, Kind::Short, depth);
        default:
            break;
        }
    }
    switch (t.kind) {
    case Kind::String:
        *static_cast<QString*>(addr) = text();
        return;
    case Kind::Int:
        *static_cast<int*>(addr) = integer<int>(INT_MIN, INT_MAX, "int");
        return;
    case Kind::Int64:
        *static_cast<qint64*>(addr) = integer<qint64>(LLONG_MIN, LLONG_MAX, "long");
        return;
    case Kind::Short:
        *static_cast<qint16*>(addr) = integer<qint16>(-32768, 32767, "short");
        return;
    case Kind::UByte:
        *static_cast<quint8*>(addr) = integer<quint8>(0, 255, "unsignedByte");
        return;
    case Kind::Bool:
        *static_cast<bool*>(addr) = boolean();
        return;
    case Kind::Double:
        *static_cast<double*>(addr) = real();
        return;
    case Kind::Bytes:
        *static_cast<QByteArray*>(addr) = base64();
        return;
    case Kind::Enum:
        *static_cast<int*>(addr) = literal(t.enumeration());
        return;
    case Kind::DateTime:
    case Kind::Decimal:
        replaceOwned(*static_cast<TRemotable**>(addr), wrapper(t.kind));
        return;
    case Kind::Object: {
        // Built from the class xsi:type names; the unique_ptr deletes it if reading fails, and the
        // field's old object is replaced only after success.
        std::unique_ptr<TRemotable> o(actualClass(t.cls())->create());
        objectContent(o.get(), depth + 1);
        replaceOwned(*static_cast<TRemotable**>(addr), o.release());
        return;
    }
    case Kind::Array:
        arrayItems(*t.array(), addr, itemName, depth + 1);
        return;
    // Handled before the nil check; listed so the switch covers every kind.
    case Kind::XmlDocument:
    case Kind::Variant:
        return;
    }
}

// An anyType value, by the xsi:type the sender wrote. A value of a type
// this side does not know is kept whole as XML; one with no type is text,
// or kept XML when it has elements.
void Reader::variant(TVariant& out, const TypeRef* hint, int depth) {
    // Each nested level of variants passes depth + 1, so this bounds recursion through untyped
    // lists.
    if (depth > limits.maxDepth) fail(QStringLiteral("aninhamento profundo demais."));
    if (isNil()) {
        skipEmpty();
        out = TVariant();
        return;
    }
    const auto typeAttr = r.attributes().value(QLatin1String(kXsiNs), QLatin1String("type"));
    // An empty xsi:type gives an empty local name, so only the hint or the fallback capture below
    // can apply.
    auto [ns, local] = qname(typeAttr);
    const bool xsd = ns == QLatin1String(kXsdNs) || ns == QLatin1String(kXsd1999Ns) ||
                     ns == QLatin1String(kSoapEncNs);
    if (typeAttr.isEmpty() && hint) {
        // An item of a typed list needs no type of its own.
        switch (hint->kind) {
        case Kind::Object:
            // Rewrites the name to the item class's registered namespace and default item name, so
            // the class lookup below finds it.
            ns = reg.namespaceOf(hint->info), local = defaultItemName(*hint);
            break;
        case Kind::Variant:
            break;
        default: {
            // Plain string and integer items are read directly; for other hints the element falls
            // through to the capture at the end.
            if (hint->kind == Kind::String || hint->kind == Kind::Int ||
                hint->kind == Kind::Int64) {
                TypeRef plain{hint->kind, nullptr, false};
                if (hint->kind == Kind::String) {
                    out = TVariant(text());
                } else if (hint->kind == Kind::Int) {
                    int v = 0;
                    value(plain, &v, 0, {}, depth);
                    out = TVariant(v);
                } else {
                    qint64 v = 0;
                    value(plain, &v, 0, {}, depth);
                    out = TVariant(v);
                }
                return;
            }
            break;
        }
        }
    }
    if (xsd) {
        if (local == QLatin1String("string") || local == QLatin1String("normalizedString") ||
            local == QLatin1String("token")) {
            out = TVariant(text());
            return;
        }
        // byte and unsignedShort become int and unsignedInt and integer become long; an integer
        // beyond the qint64 range fails.
        if (local == QLatin1String("int") || local == QLatin1String("byte") ||
            local == QLatin1String("unsignedShort")) {
            out = TVariant(integer<int>(INT_MIN, INT_MAX, "int"));
            return;
        }
        if (local == QLatin1String("long") || local == QLatin1String("integer") ||
            local == QLatin1String("unsignedInt")) {
            out = TVariant(integer<qint64>(LLONG_MIN, LLONG_MAX, "long"));
            return;
        }
        if (local == QLatin1String("short")) {
            out = TVariant(integer<qint16>(-32768, 32767, "short"));
            return;
        }
        if (local == QLatin1String("unsignedByte")) {
            out = TVariant(integer<quint8>(0, 255, "unsignedByte"));
            return;
        }
        if (local == QLatin1String("boolean")) {
            out = TVariant(boolean());
            return;
        }
        if (local == QLatin1String("double") || local == QLatin1String("float")) {
            out = TVariant(real());
            return;
        }
        if (local == QLatin1String("decimal")) {
            // Parsed through TXSDecimal so a malformed value fails, then held as its canonical XML
            // text.
            std::unique_ptr<TRemotable> d(wrapper(Kind::Decimal));
            out = TVariant::decimal(static_cast<TXSDecimal*>(d.get())->toXml());
            return;
        }
        if (local == QLatin1String("dateTime")) {
            std::unique_ptr<TRemotable> d(wrapper(Kind::DateTime));
            out = TVariant::dateTime(*static_cast<TXSDateTime*>(d.get()));
            return;
        }
        if (local == QLatin1String("base64Binary") || local == QLatin1String("base64")) {
            out = TVariant(base64());
            return;
        }
        if (local == QLatin1String("Array")) {
            // A SOAP-encoded array: each child is read as a variant with its own xsi:type, until
            // the array's end element ends the loop.
            QList<TVariant> items;
            while (next() == QXmlStreamReader::StartElement) {
                TVariant item;
                variant(item, nullptr, depth + 1);
                items.append(std::move(item));
            }
            out = TVariant(std::move(items));
            return;
        }
    } else if (ns == QLatin1String(kWcfArraysNs) && local.startsWith(QLatin1String("ArrayOf"))) {
        // The published WCF lists of plain values and of any values.
        const QString of = local.mid(7);
        TypeRef itemHint{of == QLatin1String("string") ? Kind::String
                         : of == QLatin1String("int")  ? Kind::Int
                         : of == QLatin1String("long") ? Kind::Int64
                                                       : Kind::Variant,
                         nullptr, false};
        QList<TVariant> items;
        while (next() == QXmlStreamReader::StartElement) {
            TVariant item;
            variant(item, &itemHint, depth + 1);
            items.append(std::move(item));
        }
        out = TVariant(std::move(items));
        return;
    } else if (!local.isEmpty()) {
        // A registered class of that name; the object is held until fully read.
        if (const ClassInfo* cls = reg.findClass(ns, local)) {
            std::unique_ptr<TRemotable> o(cls->create());
            objectContent(o.get(), depth + 1);
            out = TVariant::object(o.release());
            return;
        }
        // A registered list type: its item type serves as the hint for items with no type of their
        // own.
        if (const auto* a = static_cast<const ArrayInfo*>(reg.findInfo(Kind::Array, ns, local))) {
            QList<TVariant> items;
            while (next() == QXmlStreamReader::StartElement) {
                TVariant item;
                variant(item, &a->item, depth + 1);
                items.append(std::move(item));
            }
            out = TVariant(std::move(items));
            return;
        }
    }
    Captured info;
    // Fallback for an unknown type or no type. Example: <v>abc</v> with no xsi:type gives text
    // "abc"; <v><x/></v>, or any typed element reaching here, is kept as XML.
    QString xml = capture(true, depth, &info);
    if (typeAttr.isEmpty() && !info.hadElements)
        out = TVariant(info.text);
    else
        out = TVariant::xml(std::move(xml));
}

void Reader::appendItem(const TypeRef& item, void* addr, int depth) {
    switch (item.kind) {
    // A nil item goes in as a null pointer; if reading fails after o was set, the object is
    // deleted before rethrowing.
    case Kind::Object: {
        TRemotable* o = nullptr;
        try {
            value(item, &o, Nillable, {}, depth);
        } catch (...) {
            delete o;
            throw;
        }
        static_cast<ObjectArray*>(addr)->append(o);
        return;
    }
    case Kind::String: {
        QString s;
        value(item, &s, 0, {}, depth);
        static_cast<QStringList*>(addr)->append(s);
        return;
    }
    case Kind::Int:
    case Kind::Enum: {
        int v = 0;
        value(item, &v, 0, {}, depth);
        static_cast<QList<int>*>(addr)->append(v);
        return;
    }
    case Kind::Int64: {
        qint64 v = 0;
        value(item, &v, 0, {}, depth);
        static_cast<QList<qint64>*>(addr)->append(v);
        return;
    }
    case Kind::Variant: {
        TVariant v;
        variant(v, nullptr, depth);
        static_cast<QList<TVariant>*>(addr)->append(std::move(v));
        return;
    }
    // Any other item kind is read as base64 and appended to one byte array.
    default: {
        QByteArray v;
        value(TypeRef{Kind::Bytes, nullptr}, &v, 0, {}, depth);
        static_cast<QByteArray*>(addr)->append(v);
        return;
    }
    }
}

void Reader::arrayItems(const ArrayInfo& a, void* addr, const QString& itemName, int depth) {
    // A byte list is one base64 text in the element, not a sequence of item elements.
    if (a.item.kind == Kind::Bytes || a.item.kind == Kind::UByte) {
        value(TypeRef{Kind::Bytes, nullptr}, addr, 0, {}, depth);
        return;
    }
    // Literal lists expect the registered item name, or the item type's default when none is
    // registered.
    const QString expected = itemName.isEmpty() ? defaultItemName(a.item) : itemName;
    // A fresh array each time the element is read: what was there before
    // belongs to this object and goes.
    switch (a.item.kind) {
    case Kind::Object:
        replaceOwnedArray(*static_cast<ObjectArray*>(addr), {});
        break;
    case Kind::String:
        static_cast<QStringList*>(addr)->clear();
        break;
    case Kind::Int:
    case Kind::Enum:
        static_cast<QList<int>*>(addr)->clear();
        break;
    case Kind::Int64:
        static_cast<QList<qint64>*>(addr)->clear();
        break;
    case Kind::Variant:
        static_cast<QList<TVariant>*>(addr)->clear();
        break;
    default:
        break;
    }
    // Reads items until the list element's own end ends the loop.
    while (next() == QXmlStreamReader::StartElement) {
        // RPC/encoded arrays name their items freely ("item"); literal ones
        // by the registered item name.
        if (!rpc && r.name() != expected)
            fail(QStringLiteral("elemento desconhecido <%1> na lista %2.")
                     .arg(r.name(), QLatin1String(a.name)));
        appendItem(a.item, addr, depth);
    }
}

void Reader::objectContent(TRemotable* o, int depth) {
    // flat lists the members of the object's actual class, base first.
    const std::vector<FlatMember>& flat = flatOf(o->classInfo());
    int last = -1; // the declared member read last, counted from the base down
    while (next() == QXmlStreamReader::StartElement) {
        const QStringView name = r.name();
        int found = -1;
        // Members come in the schema's order: the one after the last read
        // is the one to try first.
        const size_t after = size_t(last + 1);
        // Only a member that is first for its name can match here; a hidden base member with the
        // name is found by the search below instead.
        if (after < flat.size() && flat[after].first && name == flat[after].name &&
            inMembersNamespace(flat[after])) {
            found = int(after);
        } else {
            // Otherwise the most derived class first; a name in another
            // namespace passes on to the class below.
            size_t end = flat.size();
            // Within each level the first member with the name decides: in its namespace it
            // matches, otherwise the search moves to the base class.
            while (found < 0 && end > 0) {
                const ClassInfo* level = flat[end - 1].level;
                const size_t begin = end - size_t(level->memberCount);
                for (size_t i = begin; i < end; ++i) {
                    if (name != flat[i].name) continue;
                    if (inMembersNamespace(flat[i])) found = int(i);
                    break;
                }
                end = begin;
            }
        }
        if (found < 0) {
            // Kept as the service sent it, in its place among the members.
            o->addOpenElement(capture(true, depth), last);
            continue;
        }
        last = found;
        const FlatMember& m = flat[size_t(found)];
        void* addr = m.member->field(o);
        // An unbounded list has one element per item, so each occurrence appends one item and the
        // list is not cleared here.
        if (m.member->type.kind == Kind::Array && (m.member->flags & Unbounded)) {
            appendItem(m.member->type.array()->item, addr, depth);
        } else {
            value(m.member->type, addr, m.member->flags,
                  m.member->type.kind == Kind::Array ? itemNameOf(m) : QString(), depth);
        }
        // A member with a specified flag gets it set once its element was read, nil included.
        if (m.member->specified) *m.member->specified(o) = true;
    }
}

// The document as the XML reader is to see it. A document that names its
// own encoding (byte order mark or declaration) is read in it; the charset
// the transport declared decides for one that does not, its bytes becoming
// UTF-8. (Servers are seen to declare a charset over a body in another:
// the body's own word is the one written with the bytes.)
QByteArray inDeclaredCharset(const QByteArray& xml, const QByteArray& charset) {
    // An empty charset or UTF-8 returns the bytes unchanged.
    const QByteArray cs = charset.trimmed().toLower();
    if (cs.isEmpty() || cs == "utf-8" || cs == "utf8") return xml;
    // A UTF-8 or UTF-16 byte order mark means the body names its own encoding.
    if (xml.startsWith("\xEF\xBB\xBF") || xml.startsWith("\xFE\xFF") || xml.startsWith("\xFF\xFE"))
        return xml;
    static const QRegularExpression decl(QStringLiteral(R"(^\s*<\?xml[^>]*\?>)"));
    static const QRegularExpression enc(QStringLiteral(R"(encoding\s*=\s*["']([^"']+)["'])"));
    const auto m = decl.match(QString::fromLatin1(xml.left(256)));
    // A declaration at the start with an encoding attribute also keeps the bytes as they are.
    if (m.hasMatch() && enc.match(m.captured(0)).hasMatch()) return xml;
    // An unknown charset name fails rather than guessing one.
    QStringDecoder dec(cs.constData());
    if (!dec.isValid())
        throw SoapError(QStringLiteral("Resposta SOAP recusada: conjunto de caracteres \"%1\" "
                                       "desconhecido.")
                            .arg(QString::fromLatin1(charset)));
    QString text = dec.decode(xml);
    if (dec.hasError())
        throw SoapError(QStringLiteral("Resposta SOAP recusada: texto que não está em %1.")
                            .arg(QString::fromLatin1(charset)));
    // A declaration without encoding is dropped, so the UTF-8 result carries none.
    if (m.hasMatch()) text.remove(0, m.capturedEnd(0));
    return text.toUtf8();
}

} // namespace

// Reads Envelope, optional Header (captured and thrown away), Body, then either a Fault, thrown as
// SoapFault, or the answer's wrapper element, whose children are the result and the out
// parameters. The wrapper's name is not checked; the document must end right after it.
void readResponse(const QByteArray& input, const InterfaceEntry& iface, const OperationInfo& op,
                  void* result, void* const* args, const ReaderLimits& limits,
                  const QByteArray& charset) {
    if (input.size() > limits.maxDocument)
        throw SoapError(QStringLiteral("Resposta grande demais (%1 bytes).").arg(input.size()));
    // The transport's charset is applied before parsing; with none the bytes go as they are.
    const QByteArray xml = charset.isEmpty() ? input : inDeclaredCharset(input, charset);
    const bool rpc = !iface.isDocument();
    Reader rd(xml, rpc, limits);
    const QLatin1String env(kSoapEnvNs);
    rd.expectStart(env, QLatin1String("Envelope"));
    if (rd.next() != QXmlStreamReader::StartElement || rd.r.namespaceUri() != env)
        rd.fail(QStringLiteral("esperado o elemento Body."));
    if (rd.r.name() == QLatin1String("Header")) {
        rd.capture(false, 1);
        rd.expectStart(env, QLatin1String("Body"));
    } else if (rd.r.name() != QLatin1String("Body")) {
        rd.fail(QStringLiteral("esperado o elemento Body."));
    }
    // An empty Body is accepted only when the operation has no result, and then reading stops
    // without checking what follows.
    if (rd.next() != QXmlStreamReader::StartElement) {
        if (op.hasResult) rd.fail(QStringLiteral("resposta vazia."));
        return;
    }
    if (rd.r.name() == QLatin1String("Fault") && rd.r.namespaceUri() == env) {
        QString code, text, detail;
        // faultcode is trimmed, faultstring kept as is, detail kept as the XML of its content, and
        // anything else skipped; the fault is thrown after the loop.
        while (rd.next() == QXmlStreamReader::StartElement) {
            const QString n = rd.r.name().toString();
            if (n == QLatin1String("faultcode"))
                code = rd.text().trimmed();
            else if (n == QLatin1String("faultstring"))
                text = rd.text();
            else if (n == QLatin1String("detail"))
                detail = rd.capture(false, 3, nullptr, false);
            else
                rd.capture(false, 3);
        }
        throw SoapFault(code, text, detail);
    }
    // Missing entries give default records with no flags and no item name.
    const OperationEntry opEntry = iface.operations.value(QLatin1String(op.name));
    const auto resultRecord = opEntry.params.value(QStringLiteral("return"));
    bool resultRead = false;
    while (rd.next() == QXmlStreamReader::StartElement) {
        const QString n = rd.r.name().toString();
        int param = -1;
        // In RPC style a child is an out or in-out parameter when its name matches one; if several
        // match, the last wins. Document style never matches parameters.
        if (rpc) {
            for (int i = 0; i < op.paramCount; ++i)
                if (op.params[i].mode != ParamMode::In && n == QLatin1String(op.params[i].name))
                    param = i;
        }
        if (param >= 0) {
            const auto rec = opEntry.params.value(n);
            const TypeRef& type = op.params[param].type;
            if (type.kind == Kind::Object || type.kind == Kind::DateTime ||
                type.kind == Kind::Decimal) {
                // What the caller passed in stays the caller's: the answer
                // takes its place without releasing it.
                TRemotable* fresh = nullptr;
                rd.value(type, &fresh, rec.flags, rec.itemName, 3);
                *static_cast<TRemotable**>(args[param]) = fresh;
            } else {
                rd.value(type, args[param], rec.flags, rec.itemName, 3);
            }
            continue;
        }
        // With no return name registered any name is taken; a second result element, or one for an
        // operation without result, fails.
        const bool nameFits = opEntry.returnName.isEmpty() || n == opEntry.returnName;
        if (!op.hasResult || resultRead || !nameFits)
            rd.fail(QStringLiteral("elemento desconhecido <%1> na resposta de %2.")
                        .arg(n, QLatin1String(op.name)));
        // The result's flags combine the operation's with its parameter record's.
        rd.value(op.result, result, opEntry.resultFlags | resultRecord.flags, resultRecord.itemName,
                 3);
        resultRead = true;
    }
    // What follows the answer must close the envelope and nothing more.
    if (rd.next() != QXmlStreamReader::EndElement)
        rd.fail(QStringLiteral("conteúdo após a resposta."));
    // The first check above closes the wrapper's parent Body; this one closes the Envelope.
    if (rd.next() != QXmlStreamReader::EndElement) rd.fail(QStringLiteral("conteúdo após o Body."));
    if (rd.next() != QXmlStreamReader::EndDocument)
        rd.fail(QStringLiteral("conteúdo após o Envelope."));
}

void readValue(const QByteArray& xml, const TypeRef& type, void* value,
               const ReaderLimits& limits) {
    // Document style, so members are matched with namespaces; the root element must be the first
    // element.
    Reader rd(xml, false, limits);
    if (rd.next() != QXmlStreamReader::StartElement) rd.fail(QStringLiteral("documento vazio."));
    // Nil is read as the type's null; value() consumes through the root's end, after which only
    // the document end may follow.
    rd.value(type, value, Nillable, {}, 0);
    if (rd.next() != QXmlStreamReader::EndDocument)
        rd.fail(QStringLiteral("conteúdo após o elemento."));
}

TRemotable* readObject(const QByteArray& xml, const ClassInfo& cls, const ReaderLimits& limits) {
    // readValue() stores the object through replaceOwned(); if anything fails afterwards the
    // object is deleted before rethrowing.
    TRemotable* o = nullptr;
    try {
        readValue(xml, TypeRef{Kind::Object, &cls}, &o, limits);
    } catch (...) {
        delete o;
        throw;
    }
    return o;
}

} // namespace zelta::soap
