/*
 * Checks a received exchange file against a layout, record by record. LeitorRegistros cuts a
 * device's bytes into raw records, either lines or brace-balanced JSON objects, keeping at most
 * kMaxRegistro bytes of each while counting its whole size. Conferidor decodes a record as UTF-8
 * or Latin-1, splits it by fixed widths, by a separator or by JSON keys, and judges each value
 * with its field's mask, collecting Problema entries. Conferencia runs a whole file: abre checks
 * that it can be read, avanca scans it in byte steps, counting problems and indexing every
 * kPasso-th record, and registro re-reads a block from that index for detail. The remaining
 * functions turn problems into texts in the three languages and into CSV lines.
 */
#include "layouts/LayoutCheck.h"

#include "layouts/LayoutDataModel.h"
#include "layouts/LayoutTransfer.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <algorithm>
#include <climits>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelta::layout {

namespace {

// Bytes asked of the device at a time.
constexpr qsizetype kBloco = 256 * 1024;
// What a problem keeps of the text it is about.
constexpr qsizetype kMaxValor = 120;
// What the binary test looks at.
constexpr qint64 kAmostraBinario = 8192;

// Language 2 picks the Spanish text, 3 the English one, and any other value the Portuguese one;
// the texts are read as UTF-8.
QString pick(int idioma, const char* pt, const char* es, const char* en) {
    return QString::fromUtf8(idioma == 2 ? es : idioma == 3 ? en : pt);
}

// An empty view also counts as blank, so a zero-length record is reported as empty.
bool soBrancos(QStringView t) {
    for (QChar c : t)
        if (c != u' ' && c != u'\t') return false;
    return true;
}

// A value longer than kMaxValor keeps its first 120 characters plus an ellipsis, so a
// 200-character value becomes 121 characters.
QString corta(QStringView t) {
    return t.size() > kMaxValor ? t.left(kMaxValor).toString() + QStringLiteral("…") : t.toString();
}

} // namespace

// ---- Reading records ------------------------------------------------------------

LeitorRegistros::LeitorRegistros(QIODevice* dispositivo, bool json, qint64 offset, qint64 linha,
                                 qint64 numero, qint64 coluna)
    : m_dev(dispositivo), m_json(json), m_offsetBuf(offset), m_linha(linha), m_numero(numero),
      m_coluna(coluna) {
    // The buffer has room for the longest record kept plus one whole read; enche moves the unread
    // bytes to the front whenever less than kBloco is free.
    m_buf.resize(kMaxRegistro + kBloco);
    // A record read again starts inside the list of a JSON file.
    m_emLista = json && offset > 0;
}

// Appends the next read after m_fim. A read error and an end of data both set m_eof, so every
// later call returns false at once; an error also leaves the device's message in m_erro.
bool LeitorRegistros::enche() {
    if (m_eof) return false;
    // Slides the unconsumed bytes [m_ini, m_fim) to the front and adds m_ini to m_offsetBuf, so
    // m_offsetBuf + index stays the byte's offset in the file.
    if (m_ini > 0 && m_fim + kBloco > m_buf.size()) {
        std::memmove(m_buf.data(), m_buf.constData() + m_ini, static_cast<size_t>(m_fim - m_ini));
        m_offsetBuf += m_ini;
        m_fim -= m_ini;
        m_ini = 0;
    }
    const qint64 n = m_dev->read(m_buf.data() + m_fim, m_buf.size() - m_fim);
    if (n < 0) {
        m_erro = m_dev->errorString();
        m_eof = true;
        return false;
    }
    if (n == 0) {
        m_eof = true;
        return false;
    }
    m_fim += n;
    return true;
}

// Every record found, whole or cut, comes out through this call; its bytes view points into the
// reader's storage and holds only until the next call.
bool LeitorRegistros::proximo(RegistroBruto& r) {
    return m_json ? proximoObjeto(r) : proximaLinha(r);
}

// Cuts one line ending in LF. The record's column is always 1, and a CR just before the LF is not
// part of the text, so "abc\r\n" gives 3 bytes.
bool LeitorRegistros::proximaLinha(RegistroBruto& r) {
    // scan marks how far the search for LF has gone, so a refill does not search the same bytes
    // again.
    qsizetype scan = m_ini;
    for (;;) {
        const char* base = m_buf.constData();
        if (const void* p = std::memchr(base + scan, '\n', static_cast<size_t>(m_fim - scan))) {
            const qsizetype fim = static_cast<const char*>(p) - base;
            r.numero = m_numero++;
            r.offset = m_offsetBuf + m_ini;
            r.linha = m_linha++;
            r.coluna = 1;
            qsizetype n = fim - m_ini;
            if (n > 0 && base[fim - 1] == '\r') --n;
            // The view points into m_buf, which the next call may move or overwrite.
            r.bytes = QByteArrayView(base + m_ini, n);
            r.tamanho = n;
            r.terminado = true;
            m_ini = fim + 1;
            return true;
        }
        // No LF within kMaxRegistro bytes: the record's start is copied to m_longo, because the
        // buffer is about to be reused.
        if (m_fim - m_ini >= kMaxRegistro) {
            // Longer than what is kept of a record: its start is kept, the
            // rest is counted on the way to its end.
            r.numero = m_numero++;
            r.offset = m_offsetBuf + m_ini;
            r.linha = m_linha++;
            r.coluna = 1;
            m_longo = QByteArray(base + m_ini, kMaxRegistro);
            qint64 tamanho = m_fim - m_ini;
            m_ini = m_fim;
            r.terminado = false;
            // Each refill is consumed whole. With m_ini at m_fim, the next enche compacts the
            // buffer to empty, so the buffer never fills while the rest of the line is counted.
            while (enche()) {
                const char* b = m_buf.constData();
                if (const void* p =
                        std::memchr(b + m_ini, '\n', static_cast<size_t>(m_fim - m_ini))) {
                    const qsizetype fim = static_cast<const char*>(p) - b;
                    tamanho += fim - m_ini;
                    // Only a CR that stands in the same read as the LF is left out of the count.
                    if (fim > m_ini && b[fim - 1] == '\r') --tamanho;
                    m_ini = fim + 1;
                    r.terminado = true;
                    break;
                }
                tamanho += m_fim - m_ini;
                m_ini = m_fim;
            }
            // tamanho greater than bytes.size() is how confere knows the record was cut.
            r.bytes = QByteArrayView(m_longo);
            r.tamanho = tamanho;
            return true;
        }
        // lido is the count of bytes already searched past m_ini. For example, with m_ini 100 and
        // m_fim 300, lido is 200; after a compaction sets m_ini to 0, the search resumes at 200.
        const qsizetype lido = scan - m_ini + (m_fim - scan);
        if (!enche()) {
            if (m_fim > m_ini) {
                // The last line, with no line break after it.
                r.numero = m_numero++;
                r.offset = m_offsetBuf + m_ini;
                r.linha = m_linha++;
                r.coluna = 1;
                qsizetype n = m_fim - m_ini;
                // base still points at the same storage, because enche moves bytes within m_buf
                // but never reallocates it.
                if (base[m_fim - 1] == '\r') --n;
                r.bytes = QByteArrayView(m_buf.constData() + m_ini, n);
                r.tamanho = n;
                // Not terminado: the file ends without a line break, which the format checks
                // report as an incomplete record rather than a short line.
                r.terminado = false;
                m_ini = m_fim;
                return true;
            }
            return false;
        }
        scan = m_ini + lido;
    }
}

// The first stray byte opens a JsonForaDeRegistro problem at its line and column. Each following
// byte joins that same problem until a bracket, a comma or a record clears m_emLixo; a line break
// does not clear it, so one problem may run over several lines.
void LeitorRegistros::lixo(qint64 linha, qint64 coluna, char c) {
    if (!m_emLixo) {
        m_emLixo = true;
        Problema p;
        p.tipo = TipoProblema::JsonInvalido;
        p.sub = JsonForaDeRegistro;
        p.linha = linha;
        p.inicio = p.fim = p.posicao = coluna;
        m_fora.push_back(p);
    }
    Problema& p = m_fora.back();
    // Each byte becomes one Latin-1 character, and control bytes are not kept; fim moves to the
    // last byte kept, up to kMaxValor characters.
    if (p.valor.size() < kMaxValor && static_cast<unsigned char>(c) >= 0x20) {
        p.valor += QChar::fromLatin1(c);
        p.fim = coluna;
    }
}

// Hands over the problems found outside records since the last call and leaves the list empty, so
// none is reported twice.
std::vector<Problema> LeitorRegistros::problemasForaDeRegistro() {
    std::vector<Problema> out;
    out.swap(m_fora);
    return out;
}

// m_coluna always holds the column of the byte at m_ini; columns count bytes.
bool LeitorRegistros::proximoObjeto(RegistroBruto& r) {
    // Outside records: blanks, the list's brackets and commas; anything else
    // is text that belongs to no record.
    for (;;) {
        // At the end of the data, a list that was opened and never closed is reported once, at the
        // point where the file ends.
        if (m_ini == m_fim && !enche()) {
            if (m_emLista && !m_listaFechada) {
                Problema p;
                p.tipo = TipoProblema::JsonInvalido;
                p.sub = JsonListaAberta;
                p.linha = m_linha;
                p.inicio = p.fim = p.posicao = m_coluna;
                m_fora.push_back(p);
                m_listaFechada = true;
            }
            return false;
        }
        // The brace is not consumed here; the record starts on it.
        const char c = m_buf.at(m_ini);
        if (c == '{') break;
        if (c == '\n') {
            ++m_linha;
            // Set to 0 because the step at the bottom of the loop makes it 1 for the first byte of
            // the new line.
            m_coluna = 0;
        } else if (c == ' ' || c == '\t' || c == '\r') {
        } else if (c == '[' && !m_emLista) {
            m_emLista = true;
            m_emLixo = false;
        } else if ((c == ',' || c == ']') && m_emLista) {
            if (c == ']') {
                m_emLista = false;
                m_listaFechada = true;
            }
            m_emLixo = false;
        } else {
            lixo(m_linha, m_coluna, c);
            // The rest of a run of text that is no record, at the speed of a
            // plain scan (a file of another kind may be one such run).
            const char* b = m_buf.constData();
            // The scan stays within the bytes already in the buffer and stops before a structural
            // byte or a LF. After the loop, m_ini and m_coluna name the last stray byte, so the
            // shared step below moves past it. For example, stray "abc" at 10 followed by a comma
            // at 13 leaves m_ini at 12, and the step brings it to the comma.
            qsizetype k = m_ini + 1;
            while (k < m_fim) {
                const char d = b[k];
                if (d == '{' || d == '[' || d == ']' || d == ',' || d == '\n') break;
                if (m_fora.back().valor.size() < kMaxValor)
                    lixo(m_linha, m_coluna + (k - m_ini), d);
                ++k;
            }
            m_coluna += k - m_ini - 1;
            m_ini = k - 1;
        }
        ++m_ini;
        ++m_coluna;
    }
    // The record starts at its brace: offset, line and column are those of the { itself.
    m_emLixo = false;
    r.numero = m_numero++;
    r.offset = m_offsetBuf + m_ini;
    r.linha = m_linha;
    r.coluna = m_coluna;
    r.terminado = false;
    // fundo counts open braces and brackets outside strings; texto and escape keep brackets inside
    // quoted text, and escaped quotes, from counting.
    int fundo = 0;
    bool texto = false, escape = false, longo = false;
    qint64 tamanho = 0;
    qsizetype k = m_ini;
    for (;;) {
        if (k == m_fim) {
            // Once the unconsumed record reaches kMaxRegistro bytes, its start is copied to
            // m_longo and its bytes are counted and consumed. From then on each refill is only
            // counted, so the buffer never fills with one record.
            if (!longo && m_fim - m_ini >= kMaxRegistro) {
                longo = true;
                m_longo = QByteArray(m_buf.constData() + m_ini, kMaxRegistro);
                tamanho = m_fim - m_ini;
                m_ini = m_fim;
            } else if (longo) {
                tamanho += m_fim - m_ini;
                m_ini = m_fim;
            }
            // The scan point is kept relative to m_ini, because enche may slide the bytes to the
            // front.
            const qsizetype rel = k - m_ini;
            if (!enche()) {
                // The file ends inside the record: that says it all, also
                // for the list it stood in.
                m_listaFechada = true;
                break;
            }
            k = m_ini + rel;
            continue;
        }
        const char c = m_buf.at(k++);
        // Here m_coluna becomes the column of the next byte, which keeps it pointing at m_ini when
        // the record ends.
        if (c == '\n') {
            ++m_linha;
            m_coluna = 1;
        } else {
            ++m_coluna;
        }
        if (texto) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                texto = false;
            continue;
        }
        if (c == '"') {
            texto = true;
        } else if (c == '{' || c == '[') {
            ++fundo;
        } else if (c == '}' || c == ']') {
            // Any closing bracket that brings the depth to zero ends the record, whatever bracket
            // opened it; confereJson judges the content.
            if (--fundo == 0) {
                r.terminado = true;
                break;
            }
        }
    }
    if (longo) {
        // Adds the tail read in the last buffer to the bytes already counted.
        tamanho += k - m_ini;
        r.bytes = QByteArrayView(m_longo);
        r.tamanho = tamanho;
    } else {
        // A short record is a view into m_buf and holds only until the next call.
        r.bytes = QByteArrayView(m_buf.constData() + m_ini, k - m_ini);
        r.tamanho = k - m_ini;
    }
    m_ini = k;
    return true;
}

// ---- Checking records -----------------------------------------------------------

Conferidor::Conferidor(const LayoutAmostra& layout, Codificacao codificacao)
    : m_layout(layout), m_codificacao(codificacao) {
    const QString f = layout.formato.trimmed();
    m_fixo = f == QLatin1String("F");
    m_json = f == QLatin1String("J");
    if (f == QLatin1String("P")) m_separador = u';';
    if (f == QLatin1String("I")) m_separador = u'|';
    if (f == QLatin1String("T")) m_separador = u',';
    // Fields sit end to end from position 1. For example, widths 3 and 5 give starts 1 and 4 and a
    // record width of 8.
    int posicao = 1;
    for (const CampoAmostra& c : layout.campos) {
        CampoConferido cc;
        cc.campo = c.campo.trimmed();
        cc.descricao = c.descricao;
        cc.mascara = c.mascara;
        cc.m = analisaMascara(c.mascara);
        if (m_fixo) {
            // Only the mask says how wide a field is: none, or one whose
            // output is not known, leaves the positions after it unknown.
            const bool semTamanho = cc.m.tipo == TipoMascara::Vazia || !cc.m.valida() ||
                                    !cc.m.modelada || cc.m.largura <= 0;
            // posicao does not move past a field with no width, so the positions after it mean
            // nothing; erro refuses such a layout for this reason.
            if (semTamanho) {
                m_semTamanho << QStringLiteral("%1 (%2)")
                                    .arg(static_cast<int>(m_campos.size()) + 1)
                                    .arg(cc.campo);
            } else {
                cc.inicio = posicao;
                cc.largura = cc.m.largura;
                posicao += cc.largura;
            }
        }
        // A code that occurs several times in the layout maps to all its indices in layout order;
        // confereJson fills them in the order the keys occur in a record.
        m_porCodigo[cc.campo].push_back(static_cast<int>(m_campos.size()));
        m_campos.push_back(std::move(cc));
    }
    // The record width is 0 for the formats that are not fixed width.
    m_largura = posicao - 1;
}

// An empty result means the file can be checked. Checks run in order: a format with no check, no
// fields, then fields with no width.
QString Conferidor::erro(int idioma) const {
    if (!m_fixo && !m_json && m_separador.isNull())
        return pick(idioma, "O formato \"%1\" não tem conferência.",
                    "El formato \"%1\" no tiene verificación.", "Format \"%1\" cannot be checked.")
            .arg(m_layout.formato);
    if (m_campos.empty())
        return pick(idioma, "Nenhum campo no layout.", "Ningún campo en el layout.",
                    "No fields in the layout.");
    if (!m_semTamanho.isEmpty())
        return pick(idioma,
                    "Campos sem tamanho: num texto fixo só a máscara diz quantas posições um "
                    "campo ocupa, e a destes não diz: %1.",
                    "Campos sin tamaño: en un texto fijo sólo la máscara dice cuántas posiciones "
                    "ocupa un campo, y la de estos no lo dice: %1.",
                    "Fields with no width: in fixed-width text only the mask says how many "
                    "positions a field takes, and theirs does not: %1.")
            .arg(m_semTamanho.join(QStringLiteral(", ")));
    return QString();
}

// Decodes into m_texto, which is sized up front to one UTF-16 unit per byte; that is the most any
// byte can yield, since four bytes give at most two units. posErro is the 1-based position, in
// UTF-16 units, of the first bad character, and 0 means none; later faults are kept in the text
// but not reported.
bool Conferidor::decodifica(QByteArrayView bytes, qint64& posErro, int& byteErrado,
                            bool& controle) const {
    posErro = 0;
    m_texto.resize(bytes.size());
    char16_t* out = reinterpret_cast<char16_t*>(m_texto.data());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype k = 0;
    // A JSON record may run over several lines, each ending as the file's
    // lines end; a line of the other formats holds no line break.
    auto branco = [this](unsigned char c) {
        // A tab is always allowed. CR and LF are allowed only in JSON.
        return c == '\t' || (m_json && (c == '\n' || c == '\r'));
    };
    auto falha = [&](unsigned char b, bool ctl) {
        // Only the first fault is kept: posErro is set once and never changes.
        if (posErro) return;
        posErro = k;
        byteErrado = b;
        controle = ctl;
    };
    // In Latin-1 every byte is its own code point. Controls other than allowed blanks, DEL and
    // 0x80 to 0x9F are all reported as control characters.
    if (m_codificacao == Codificacao::Latin1) {
        for (qsizetype i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            out[k++] = c;
            if ((c < 0x20 && !branco(c)) || (c >= 0x7f && c <= 0x9f)) falha(c, true);
        }
    } else {
        qsizetype i = 0;
        while (i < n) {
#ifdef __SSE2__
            // Plain ASCII text, sixteen bytes at a time: no high bit,
            // nothing below a blank, no DEL; widened to UTF-16 as it is.
            {
                const __m128i branco = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7f);
                const __m128i zero = _mm_setzero_si128();
                while (i + 16 <= n) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                    // Signed compares: bytes with the high bit are negative,
                    // so "below a blank" takes them too.
                    const __m128i ruim =
                        _mm_or_si128(_mm_cmplt_epi8(v, branco), _mm_cmpeq_epi8(v, del));
                    if (_mm_movemask_epi8(ruim)) break;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                                     _mm_unpacklo_epi8(v, zero));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8),
                                     _mm_unpackhi_epi8(v, zero));
                    k += 16;
                    i += 16;
                }
            }
#endif
            // Plain ASCII text, eight bytes at a time: no high bit, nothing
            // below a blank, no DEL.
            while (i + 8 <= n) {
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                constexpr std::uint64_t um = 0x0101010101010101ULL, alto = 0x8080808080808080ULL;
                // A byte below 0x20 leaves its high bit set after the subtraction. XOR with 0x7F
                // turns a DEL into zero, which the same test finds. Any hit, true or not, only
                // sends the bytes to the byte-at-a-time path below, which judges each byte itself.
                const std::uint64_t abaixoDoBranco = (w - um * 0x20) & ~w & alto;
                const std::uint64_t x = w ^ (um * 0x7f);
                const std::uint64_t del = (x - um) & ~x & alto;
                if ((w & alto) | abaixoDoBranco | del) break;
                for (int j = 0; j < 8; ++j)
                    out[k + j] = p[i + j];
                k += 8;
                i += 8;
            }
            if (i >= n) break;
            const unsigned char c = p[i];
            // A single ASCII byte reaches this point when it is a control or a DEL, or when fewer
            // than eight bytes remain.
            if (c < 0x80) {
                out[k++] = c;
                ++i;
                if ((c < 0x20 && !branco(c)) || c == 0x7f) falha(c, true);
                continue;
            }
            int len = 0;
            char32_t cp = 0;
            unsigned char lo = 0x80, hi = 0xbf;
            // Lead bytes C2 to DF start two bytes, E0 to EF three and F0 to F4 four. C0, C1, F5
            // and above, and stray continuation bytes leave len at 0, which makes them invalid. lo
            // and hi narrow the second byte; F0 needs 90 or more and F4 at most 8F, which keeps
            // code points at or below U+10FFFF.
            if (c >= 0xc2 && c <= 0xdf) {
                len = 2;
                cp = c & 0x1f;
            } else if (c >= 0xe0 && c <= 0xef) {
                len = 3;
                cp = c & 0x0f;
                if (c == 0xe0) lo = 0xa0; // no overlong forms
                if (c == 0xed) hi = 0x9f; // no surrogates
            } else if (c >= 0xf0 && c <= 0xf4) {
                len = 4;
                cp = c & 0x07;
                if (c == 0xf0) lo = 0x90;
                if (c == 0xf4) hi = 0x8f;
            }
            // A sequence cut off by the end of the bytes is invalid as well.
            bool ok = len > 0 && i + len <= n;
            for (int j = 1; ok && j < len; ++j) {
                const unsigned char d = p[i + j];
                if (d < (j == 1 ? lo : 0x80) || d > (j == 1 ? hi : 0xbf))
                    ok = false;
                else
                    cp = (cp << 6) | (d & 0x3f);
            }
            // Only the lead byte is skipped, so each of its continuation bytes is judged again as
            // a lead byte. For example, E2 28 A1 gives U+FFFD, "(", U+FFFD.
            if (!ok) {
                out[k++] = 0xfffd;
                falha(c, false);
                ++i;
                continue;
            }
            // Above the BMP the code point becomes a surrogate pair. For example, U+1F600 gives
            // 0xF600 after the subtraction, and so D83D DE00.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                out[k++] = static_cast<char16_t>(0xd800 + (cp >> 10));
                out[k++] = static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
            } else {
                out[k++] = static_cast<char16_t>(cp);
                // A C1 control written as UTF-8 is reported as a control character, under its lead
                // byte.
                if (cp >= 0x80 && cp <= 0x9f) falha(c, true);
            }
            i += len;
        }
    }
    m_texto.resize(k);
    // The text is whole either way; the result only says whether it was clean.
    return posErro == 0;
}

// Stamps the record's number on the problem, and the record's line when the problem has none. With
// detail, a cell points to the first problem on it only: later problems on the same cell never
// replace that link.
void Conferidor::problema(RegistroConferido& out, Problema p, bool detalhe) const {
    p.registro = out.numero;
    if (p.linha == 0) p.linha = out.linha;
    const int campo = p.campo;
    out.problemas.push_back(std::move(p));
    if (detalhe && campo >= 0 && campo < static_cast<int>(out.celulas.size()) &&
        out.celulas[static_cast<size_t>(campo)].problema < 0)
        out.celulas[static_cast<size_t>(campo)].problema =
            static_cast<int>(out.problemas.size()) - 1;
}

// coluna0 is the 0-based column where texto begins, so a 1-based fault position inside the value
// becomes a column. For example, a value starting at coluna0 9 with its fault at 3 reports column
// 12.
void Conferidor::confereValor(int i, QStringView texto, qint64 coluna0, qint64 inicio, qint64 fim,
                              qint64 linha, RegistroConferido& out, bool detalhe) const {
    const Mascara& m = m_campos[static_cast<size_t>(i)].m;
    // A mask the server refuses, or one this model cannot read: the value
    // is shown, not judged.
    if (!m.valida() || !m.modelada) return;
    // Only the cells shown take the value read.
    CelulaConferida* cel = detalhe ? &out.celulas[static_cast<size_t>(i)] : nullptr;
    // The value read is stored only for cells that are shown.
    const Leitura l = leValor(m, texto, cel ? &cel->valor : nullptr);
    if (l.ok()) {
        if (cel) cel->lido = true;
        return;
    }
    Problema p;
    p.tipo = TipoProblema::Valor;
    p.motivo = l.motivo;
    p.campo = i;
    p.linha = linha;
    p.inicio = inicio;
    p.fim = fim;
    p.posicao = l.posicao > 0 ? coluna0 + l.posicao : 0;
    p.valor = corta(texto);
    p.esperado = l.esperado;
    problema(out, std::move(p), detalhe);
}

// out is reused between records. With detail it gets one cell per field plus one more for text
// beyond the layout; without detail it has no cells, which is the quicker pass used while a file
// is scanned.
void Conferidor::confere(const RegistroBruto& b, RegistroConferido& out, bool detalhe) const {
    out.numero = b.numero;
    out.linha = b.linha;
    out.problemas.clear();
    const size_t n = m_campos.size();
    if (detalhe) {
        out.celulas.assign(n + 1, CelulaConferida());
    } else {
        out.celulas.clear();
    }
    QByteArrayView bytes = b.bytes;
    // Backs over up to three continuation bytes and the lead byte before them, so a cut UTF-8 text
    // never ends inside a character; a last multi-byte character goes even when it was whole.
    // Latin-1 keeps every byte.
    if (b.tamanho > bytes.size()) {
        // What is kept of a long record may end inside a character.
        qsizetype k = bytes.size();
        int volta = 0;
        while (k > 0 && volta < 3 && (static_cast<unsigned char>(bytes.at(k - 1)) & 0xc0) == 0x80) {
            --k;
            ++volta;
        }
        if (k > 0 && static_cast<unsigned char>(bytes.at(k - 1)) >= 0xc0) --k;
        if (m_codificacao == Codificacao::Utf8) bytes = bytes.first(k);
        Problema p;
        p.tipo = TipoProblema::RegistroLongoDemais;
        p.bytes = b.tamanho;
        problema(out, p, detalhe);
        // A cut JSON record lacks its closing brace, so it is not parsed: the size is its only
        // problem.
        if (m_json) return;
    }
    qint64 posErro = 0;
    int byteErrado = 0;
    bool controle = false;
    const bool ok = decodifica(bytes, posErro, byteErrado, controle);
    if (!ok) {
        Problema p;
        p.tipo = TipoProblema::Codificacao;
        p.sub = controle ? CodControle : CodSequencia;
        p.posicao = p.inicio = p.fim = posErro;
        // The byte is shown as two uppercase hex digits after a lowercase x. For example, 0x9f
        // becomes "0X9F" and then "0x9F".
        p.valor = QStringLiteral("0x%1").arg(byteErrado, 2, 16, QLatin1Char('0')).toUpper();
        p.valor[1] = u'x';
        // The JSON position is not given, because the record may span lines; the problem takes the
        // record's first line.
        if (m_json) {
            // Columns in a JSON record run from its brace.
            p.linha = b.linha;
            p.posicao = p.inicio = p.fim = 0;
        } else if (m_fixo) {
            // posErro is 1-based like inicio, so the problem goes to the field whose span holds
            // that position.
            for (size_t i = 0; i < n; ++i) {
                const CampoConferido& c = m_campos[i];
                if (posErro >= c.inicio && posErro < c.inicio + c.largura)
                    p.campo = static_cast<int>(i);
            }
        }
        problema(out, p, detalhe);
    }
    // An encoding fault does not stop the check: the fields are still split and judged on the
    // decoded text.
    if (m_fixo)
        confereFixo(b, out, detalhe);
    else if (m_json)
        confereJson(b, out, detalhe);
    else
        confereDelimitado(b, out, detalhe);
}

void Conferidor::confereFixo(const RegistroBruto& b, RegistroConferido& out, bool detalhe) const {
    const QStringView t(m_texto);
    const qint64 L = t.size();
    const int n = static_cast<int>(m_campos.size());
    // A record that is empty or all blanks is one problem on the whole record, spanning positions
    // 1 to L when it has any, and every cell points to it.
    if (soBrancos(t)) {
        Problema p;
        p.tipo = TipoProblema::RegistroVazio;
        if (L > 0) {
            p.inicio = 1;
            p.fim = L;
        }
        problema(out, p, detalhe);
        if (detalhe)
            for (CelulaConferida& c : out.celulas)
                c.problema = static_cast<int>(out.problemas.size()) - 1;
        return;
    }
    int curta = -1;
    // LinhaCurta applies when the line ended with a LF, and RegistroIncompleto when the file ended
    // first. The problem spans L+1 to the layout width, on the first field that ends past L. For
    // example, widths 3 and 5 with L 5 give the second field, positions 6 to 8.
    if (L < m_largura) {
        Problema p;
        p.tipo = b.terminado ? TipoProblema::LinhaCurta : TipoProblema::RegistroIncompleto;
        p.inicio = L + 1;
        p.fim = m_largura;
        for (int i = 0; i < n; ++i)
            if (m_campos[static_cast<size_t>(i)].inicio + m_campos[static_cast<size_t>(i)].largura -
                    1 >
                L) {
                p.campo = i;
                break;
            }
        problema(out, p, detalhe);
        curta = static_cast<int>(out.problemas.size()) - 1;
    }
    for (int i = 0; i < n; ++i) {
        const CampoConferido& c = m_campos[static_cast<size_t>(i)];
        const qint64 ini = c.inicio - 1;
        // fim, exclusive and 0-based, is also the field's last 1-based position. For example,
        // start 4 with width 5 gives ini 3 and fim 8, so positions 4 to 8.
        const qint64 fim = ini + c.largura; // exclusive
        if (detalhe) {
            CelulaConferida& cel = out.celulas[static_cast<size_t>(i)];
            cel.linha = b.linha;
            cel.inicio = c.inicio;
            cel.fim = fim;
            // A field that starts inside the line but runs past its end shows the part that is
            // there.
            if (ini < L) {
                cel.presente = true;
                cel.texto = t.mid(ini, std::min(fim, L) - ini).toString();
            }
            if (fim > L) cel.problema = curta;
        }
        // A field that is not whole in the line is not judged; the short-line problem already
        // covers it.
        if (fim > L) continue;
        const QStringView fatia = t.mid(ini, c.largura);
        // The mask decides what padding comes off, and the offset of the value inside the slice
        // keeps its columns exact.
        const QStringView valor = tiraPreenchimento(c.m, fatia);
        confereValor(i, valor, ini + (valor.data() - fatia.data()), c.inicio, fim, b.linha, out,
                     detalhe);
    }
    // A cut record is not called long: it already has RegistroLongoDemais. campo n stands for the
    // text beyond the layout.
    if (L > m_largura && b.tamanho == static_cast<qint64>(b.bytes.size())) {
        Problema p;
        p.tipo = TipoProblema::LinhaLonga;
        p.campo = n;
        p.inicio = m_largura + 1;
        p.fim = L;
        p.valor = corta(t.mid(m_largura));
        problema(out, p, detalhe);
    }
    // The cell for the text beyond the layout is filled even for a cut record.
    if (detalhe && L > m_largura) {
        CelulaConferida& cel = out.celulas[static_cast<size_t>(n)];
        cel.presente = true;
        cel.texto = corta(t.mid(m_largura));
        cel.linha = b.linha;
        cel.inicio = m_largura + 1;
        cel.fim = L;
    }
}

void Conferidor::confereDelimitado(const RegistroBruto& b, RegistroConferido& out,
                                   bool detalhe) const {
    const QStringView t(m_texto);
    const qint64 L = t.size();
    const int n = static_cast<int>(m_campos.size());
    if (soBrancos(t)) {
        Problema p;
        p.tipo = TipoProblema::RegistroVazio;
        if (L > 0) {
            p.inicio = 1;
            p.fim = L;
        }
        problema(out, p, detalhe);
        if (detalhe)
            for (CelulaConferida& c : out.celulas)
                c.problema = static_cast<int>(out.problemas.size()) - 1;
        return;
    }
    const char16_t sep = m_separador.unicode();
    qint64 ini = 0;
    int k = 0; // fields found
    // Splits on every separator, because there is no quoting. A trailing separator gives one more
    // empty field, so "a;b;" holds three fields.
    for (;;) {
        qint64 fim = ini;
        while (fim < L && t[fim] != sep)
            ++fim;
        if (k < n) {
            const QStringView valor = t.mid(ini, fim - ini);
            if (detalhe) {
                CelulaConferida& cel = out.celulas[static_cast<size_t>(k)];
                cel.presente = true;
                cel.texto = valor.toString();
                cel.linha = b.linha;
                cel.inicio = ini + 1;
                // An empty field still covers one position, so its cell has a start and an end.
                cel.fim = std::max(ini + 1, fim);
            }
            confereValor(k, valor, ini, ini + 1, std::max(ini + 1, fim), b.linha, out, detalhe);
        } else if (k == n) {
            // Everything from the first separator too many on.
            Problema p;
            p.tipo = TipoProblema::DelimitadoresAMais;
            p.campo = n;
            p.inicio = ini; // the separator itself
            p.fim = L;
            p.posicao = ini;
            p.valor = corta(t.mid(ini - 1));
            qint64 achados = n;
            for (qint64 j = ini - 1; j < L; ++j)
                if (t[j] == sep) ++achados;
            p.achados = static_cast<int>(std::min<qint64>(achados, INT_MAX));
            problema(out, p, detalhe);
            if (detalhe) {
                CelulaConferida& cel = out.celulas[static_cast<size_t>(n)];
                cel.presente = true;
                cel.texto = corta(t.mid(ini - 1));
                cel.linha = b.linha;
                cel.inicio = ini;
                cel.fim = L;
            }
            // The loop stops at the first field too many, and k becomes the total number of fields
            // found.
            k = p.achados;
            break;
        }
        ++k;
        if (fim >= L) break;
        ini = fim + 1;
    }
    // FaltamDelimitadores applies to a line ended by a LF, and RegistroIncompleto when the file
    // ended first. The problem sits just past the end. For example, n 3 and "a;b" give 2 fields
    // found, and cells 2 on point to it.
    if (k < n) {
        Problema p;
        p.tipo = b.terminado ? TipoProblema::FaltamDelimitadores : TipoProblema::RegistroIncompleto;
        p.campo = k;
        p.achados = k;
        p.inicio = p.fim = p.posicao = L + 1;
        problema(out, p, detalhe);
        if (detalhe)
            for (int i = k; i < n; ++i)
                out.celulas[static_cast<size_t>(i)].problema =
                    static_cast<int>(out.problemas.size()) - 1;
    }
}

namespace {

// A flat JSON object read in UTF-16, with the line and column of each part.
struct LeitorJson {
    // The record's text starts at its brace, so index 0 is the { itself.
    QStringView t;
    qsizetype i = 0;
    qint64 linha = 1;
    qsizetype inicioLinha = 0; // index where the current line begins
    qint64 colunaBase = 1;     // column of index 0 on the first line
    // On the record's first line, columns count from the brace's column; on later lines they count
    // from the start of the line. For example, a brace at column 5 puts index 3 at column 8.
    qint64 coluna(qsizetype k) const {
        return linha == linhaBase ? colunaBase + k : k - inicioLinha + 1;
    }
    // linhaBase is the record's first line; coluna compares against it to choose between the two
    // ways of counting.
    qint64 linhaBase = 1;

    // Skips spaces, tabs and line breaks, keeping linha and inicioLinha current so that columns
    // stay right.
    void brancos() {
        while (i < t.size()) {
            const char16_t c = t[i].unicode();
            if (c == u'\n') {
                ++linha;
                inicioLinha = i + 1;
            } else if (c != u' ' && c != u'\t' && c != u'\r') {
                break;
            }
            ++i;
        }
    }
    // Looks at the character at i without moving past it; false at the end of the text.
    bool ve(char16_t c) const { return i < t.size() && t[i].unicode() == c; }
    // A string from its opening quote; false when it never closes or a
    // escape is wrong.
    bool texto(QString& out) {
        out.clear();
        ++i;
        while (i < t.size()) {
            const char16_t c = t[i].unicode();
            if (c == u'"') {
                ++i;
                return true;
            }
            // A raw line break inside a string is an error, while other control characters are
            // kept as they stand.
            if (c == u'\n') return false;
            if (c != u'\\') {
                out += QChar(c);
                ++i;
                continue;
            }
            if (++i >= t.size()) return false;
            const char16_t e = t[i].unicode();
            ++i;
            switch (e) {
            case u'"':
            case u'\\':
            case u'/':
                out += QChar(e);
                break;
            case u'b':
                out += u'\b';
                break;
            case u'f':
                out += u'\f';
                break;
            case u'n':
                out += u'\n';
                break;
            case u'r':
                out += u'\r';
                break;
            case u't':
                out += u'\t';
                break;
            case u'u': {
                if (i + 4 > t.size()) return false;
                bool ok = false;
                const uint u = t.mid(i, 4).toUInt(&ok, 16);
                if (!ok) return false;
                out += QChar(static_cast<char16_t>(u));
                i += 4;
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    // A number, true, false or null: its text.
    bool simples(QString& out) {
        const qsizetype ini = i;
        while (i < t.size()) {
            const char16_t c = t[i].unicode();
            if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || c == u'-' || c == u'+' ||
                c == u'.' || c == u'E')
                ++i;
            else
                break;
        }
        out = t.mid(ini, i - ini).toString();
        if (out.isEmpty()) return false;
        if (out == QLatin1String("true") || out == QLatin1String("false") ||
            out == QLatin1String("null"))
            return true;
        bool ok = false;
        out.toDouble(&ok);
        return ok;
    }
    // Skips an object or list inside a value.
    bool composto() {
        int fundo = 0;
        bool emTexto = false, escape = false;
        while (i < t.size()) {
            const char16_t c = t[i].unicode();
            ++i;
            if (c == u'\n') {
                ++linha;
                inicioLinha = i;
            }
            if (emTexto) {
                if (escape)
                    escape = false;
                else if (c == u'\\')
                    escape = true;
                else if (c == u'"')
                    emTexto = false;
                continue;
            }
            if (c == u'"') emTexto = true;
            if (c == u'{' || c == u'[') ++fundo;
            if ((c == u'}' || c == u']') && --fundo == 0) return true;
        }
        return false;
    }
};

} // namespace

void Conferidor::confereJson(const RegistroBruto& b, RegistroConferido& out, bool detalhe) const {
    const int n = static_cast<int>(m_campos.size());
    LeitorJson j;
    j.t = QStringView(m_texto);
    j.linha = j.linhaBase = b.linha;
    j.colunaBase = b.coluna;
    // vistos marks the layout fields filled. ocorrencias counts each key, so the nth use of a key
    // fills the nth layout field with that code.
    std::vector<int> vistos(static_cast<size_t>(n), 0);
    QHash<QString, int> ocorrencias;
    bool algum = false;
    QString extra;
    // The first syntax error ends the parse. It is JsonInvalido when the record closed, and
    // RegistroIncompleto when the file ended inside it; up to 40 characters from that point are
    // shown.
    auto sintaxe = [&](qsizetype onde) {
        Problema p;
        p.tipo = b.terminado ? TipoProblema::JsonInvalido : TipoProblema::RegistroIncompleto;
        p.sub = JsonSintaxe;
        p.linha = j.linha;
        p.inicio = p.fim = p.posicao = j.coluna(onde);
        p.valor = corta(j.t.mid(onde, 40));
        problema(out, p, detalhe);
    };
    j.brancos();
    if (!j.ve(u'{')) {
        sintaxe(j.i);
        return;
    }
    ++j.i;
    bool fechado = false;
    for (;;) {
        j.brancos();
        // A } is accepted here only before the first member, as in {}. After a comma it is a
        // syntax error, so {"a":1,} is refused.
        if (j.ve(u'}') && !algum) {
            fechado = true;
            break;
        }
        if (!j.ve(u'"')) {
            sintaxe(j.i);
            break;
        }
        const qint64 linhaChave = j.linha;
        const qint64 colChave = j.coluna(j.i);
        QString chave;
        if (!j.texto(chave)) {
            sintaxe(j.i);
            break;
        }
        j.brancos();
        if (!j.ve(u':')) {
            sintaxe(j.i);
            break;
        }
        ++j.i;
        j.brancos();
        const qint64 linhaValor = j.linha;
        const qsizetype iniValor = j.i;
        QString valor;
        bool composto = false, lido = false;
        // For a string, the quote's 1-based column equals the 0-based column of its first
        // character; a number's own column less one gives the same.
        qint64 col0 = 0; // 0-based column where the value's text begins
        if (j.ve(u'"')) {
            col0 = j.coluna(j.i); // the quote
            lido = j.texto(valor);
        } else if (j.ve(u'{') || j.ve(u'[')) {
            composto = true;
            lido = j.composto();
            valor = corta(j.t.mid(iniValor, j.i - iniValor));
        } else {
            col0 = j.coluna(j.i) - 1;
            lido = j.simples(valor);
            // null is judged as an empty value.
            if (valor == QLatin1String("null")) valor.clear();
        }
        if (!lido) {
            sintaxe(iniValor);
            break;
        }
        algum = true;
        const qint64 colIni = j.coluna(iniValor);
        // A value that spans lines, which only a nested one can, ends where it starts.
        const qint64 colFim = j.linha == linhaValor ? j.coluna(j.i - 1) : colIni;
        // vez counts the earlier uses of this key in the record, starting from 0.
        const int vez = ocorrencias[chave]++;
        const auto it = m_porCodigo.constFind(chave);
        // A key the layout lacks goes beyond the layout, and is gathered as "key: value; ..." for
        // the extra cell.
        if (it == m_porCodigo.constEnd()) {
            Problema p;
            p.tipo = TipoProblema::CampoDesconhecido;
            p.campo = n;
            p.linha = linhaChave;
            p.inicio = p.posicao = colChave;
            p.fim = colFim;
            p.esperado = chave;
            p.valor = corta(valor);
            problema(out, p, detalhe);
            if (detalhe) {
                if (!extra.isEmpty()) extra += QStringLiteral("; ");
                extra += chave + QStringLiteral(": ") + valor;
            }
        } else if (vez >= static_cast<int>(it->size())) {
            Problema p;
            p.tipo = TipoProblema::CampoRepetido;
            p.campo = it->back();
            p.linha = linhaChave;
            p.inicio = p.posicao = colChave;
            p.fim = colFim;
            p.esperado = chave;
            p.valor = corta(valor);
            problema(out, p, detalhe);
        } else {
            const int i = it->at(vez);
            vistos[static_cast<size_t>(i)] = 1;
            if (detalhe) {
                CelulaConferida& cel = out.celulas[static_cast<size_t>(i)];
                cel.presente = true;
                cel.texto = valor;
                cel.linha = linhaValor;
                cel.inicio = colIni;
                cel.fim = colFim;
            }
            // A nested object or list is shown as its raw text, cut to kMaxValor, and not judged
            // by the mask.
            if (composto) {
                Problema p;
                p.tipo = TipoProblema::JsonInvalido;
                p.sub = JsonComposto;
                p.campo = i;
                p.linha = linhaValor;
                p.inicio = p.posicao = colIni;
                p.fim = colFim;
                p.valor = valor;
                problema(out, p, detalhe);
            } else {
                confereValor(i, valor, col0, colIni, colFim, linhaValor, out, detalhe);
            }
        }
        j.brancos();
        // After a value only a comma or the closing brace may follow.
        if (j.ve(u',')) {
            ++j.i;
            continue;
        }
        if (j.ve(u'}')) {
            fechado = true;
            break;
        }
        sintaxe(j.i);
        break;
    }
    // The extra cell is filled even when a syntax error stopped the parse.
    if (detalhe && !extra.isEmpty()) {
        CelulaConferida& cel = out.celulas[static_cast<size_t>(n)];
        cel.presente = true;
        cel.texto = corta(extra);
        cel.linha = b.linha;
    }
    // After a syntax error, missing fields cannot be told apart from fields never reached, so none
    // is reported.
    if (!fechado) return;
    // {} is an empty record, and every cell points to it.
    if (!algum) {
        Problema p;
        p.tipo = TipoProblema::RegistroVazio;
        p.inicio = p.posicao = b.coluna;
        problema(out, p, detalhe);
        if (detalhe)
            for (CelulaConferida& c : out.celulas)
                c.problema = static_cast<int>(out.problemas.size()) - 1;
        return;
    }
    // Each layout field no key filled is missing, reported at the record's brace.
    for (int i = 0; i < n; ++i) {
        if (vistos[static_cast<size_t>(i)]) continue;
        Problema p;
        p.tipo = TipoProblema::CampoAusente;
        p.campo = i;
        p.esperado = m_campos[static_cast<size_t>(i)].campo;
        p.inicio = p.posicao = b.coluna;
        problema(out, p, detalhe);
    }
}

// ---- Texts ----------------------------------------------------------------------

QString nomeProblema(TipoProblema tipo, int idioma) {
    switch (tipo) {
    case TipoProblema::LinhaCurta:
        return pick(idioma, "linha curta", "línea corta", "short line");
    case TipoProblema::LinhaLonga:
        return pick(idioma, "linha longa", "línea larga", "long line");
    case TipoProblema::FaltamDelimitadores:
        return pick(idioma, "faltam delimitadores", "faltan delimitadores", "missing delimiters");
    case TipoProblema::DelimitadoresAMais:
        return pick(idioma, "delimitadores a mais", "delimitadores de más", "extra delimiters");
    case TipoProblema::Valor:
        return pick(idioma, "valor fora da máscara", "valor fuera de la máscara",
                    "value off its mask");
    case TipoProblema::RegistroVazio:
        return pick(idioma, "registro vazio", "registro vacío", "empty record");
    case TipoProblema::CampoAusente:
        return pick(idioma, "campo ausente", "campo ausente", "missing field");
    case TipoProblema::CampoDesconhecido:
        return pick(idioma, "campo desconhecido", "campo desconocido", "unknown field");
    case TipoProblema::CampoRepetido:
        return pick(idioma, "campo repetido", "campo repetido", "repeated field");
    case TipoProblema::JsonInvalido:
        return pick(idioma, "JSON inválido", "JSON inválido", "invalid JSON");
    case TipoProblema::Codificacao:
        return pick(idioma, "codificação", "codificación", "encoding");
    case TipoProblema::RegistroIncompleto:
        return pick(idioma, "registro incompleto", "registro incompleto", "incomplete record");
    case TipoProblema::RegistroLongoDemais:
        return pick(idioma, "registro longo demais", "registro demasiado largo", "record too long");
    }
    return QString();
}

QString descricaoProblema(const Problema& p, int idioma) {
    switch (p.tipo) {
    // inicio is L+1, so inicio-1 is the line's length, and fim is the layout's width.
    case TipoProblema::LinhaCurta:
        return pick(idioma, "a linha tem %1 posições e o layout %2",
                    "la línea tiene %1 posiciones y el layout %2",
                    "the line has %1 positions and the layout %2")
            .arg(p.inicio - 1)
            .arg(p.fim);
    // Here the order is reversed: fim is the line's length and inicio-1 is the layout's width.
    case TipoProblema::LinhaLonga:
        return pick(idioma, "a linha tem %1 posições e o layout %2",
                    "la línea tiene %1 posiciones y el layout %2",
                    "the line has %1 positions and the layout %2")
            .arg(p.fim)
            .arg(p.inicio - 1);
    case TipoProblema::FaltamDelimitadores:
        return pick(idioma, "%1 campos, e o layout tem mais: faltam delimitadores",
                    "%1 campos, y el layout tiene más: faltan delimitadores",
                    "%1 fields, and the layout has more: delimiters are missing")
            .arg(p.achados);
    case TipoProblema::DelimitadoresAMais:
        return pick(idioma, "%1 campos, mais que os do layout: delimitadores a mais",
                    "%1 campos, más que los del layout: delimitadores de más",
                    "%1 fields, more than the layout's: extra delimiters")
            .arg(p.achados);
    // Rebuilds the mask's reading from the fields the problem stored, so that descricaoMotivo
    // words it.
    case TipoProblema::Valor: {
        Leitura l;
        l.motivo = p.motivo;
        l.posicao = static_cast<int>(p.posicao);
        l.esperado = p.esperado;
        return descricaoMotivo(l, idioma);
    }
    case TipoProblema::RegistroVazio:
        return pick(idioma, "registro vazio", "registro vacío", "empty record");
    case TipoProblema::CampoAusente:
        return pick(idioma, "o registro não tem o campo \"%1\"",
                    "el registro no tiene el campo \"%1\"", "the record lacks field \"%1\"")
            .arg(p.esperado);
    case TipoProblema::CampoDesconhecido:
        return pick(idioma, "chave \"%1\", que o layout não tem",
                    "clave \"%1\", que el layout no tiene", "key \"%1\", which the layout lacks")
            .arg(p.esperado);
    case TipoProblema::CampoRepetido:
        return pick(idioma, "chave \"%1\" repetida no registro",
                    "clave \"%1\" repetida en el registro", "key \"%1\" repeated in the record")
            .arg(p.esperado);
    case TipoProblema::JsonInvalido:
        switch (p.sub) {
        case JsonComposto:
            return pick(idioma, "o valor não é texto nem número", "el valor no es texto ni número",
                        "the value is neither text nor a number");
        case JsonForaDeRegistro:
            return pick(idioma, "texto fora de um registro JSON", "texto fuera de un registro JSON",
                        "text outside a JSON record");
        case JsonListaAberta:
            return pick(idioma, "o arquivo termina sem o ] que fecha a lista",
                        "el archivo termina sin el ] que cierra la lista",
                        "the file ends without the ] that closes the list");
        default:
            return pick(idioma, "não é um objeto JSON de valores simples",
                        "no es un objeto JSON de valores simples",
                        "not a JSON object of plain values");
        }
    case TipoProblema::Codificacao:
        return p.sub == CodControle
                   ? pick(idioma, "caractere de controle (%1)", "carácter de control (%1)",
                          "a control character (%1)")
                         .arg(p.valor)
                   : pick(idioma, "bytes que não são UTF-8 (%1)", "bytes que no son UTF-8 (%1)",
                          "bytes that are not UTF-8 (%1)")
                         .arg(p.valor);
    case TipoProblema::RegistroIncompleto:
        return pick(idioma, "o arquivo termina no meio do registro",
                    "el archivo termina en medio del registro",
                    "the file ends in the middle of the record");
    case TipoProblema::RegistroLongoDemais:
        return pick(idioma, "registro de %1 bytes: só o primeiro MiB foi lido",
                    "registro de %1 bytes: sólo se leyó el primer MiB",
                    "a record of %1 bytes: only its first MiB was read")
            .arg(p.bytes);
    }
    return QString();
}

namespace {

// Gives nothing for a problem with no field, and "beyond the layout" for campo n or more;
// otherwise the 1-based field number and its code.
QString nomeCampo(const Problema& p, const Conferidor& c, int idioma) {
    const int n = static_cast<int>(c.campos().size());
    if (p.campo < 0) return QString();
    if (p.campo >= n)
        return pick(idioma, "além do layout", "más allá del layout", "beyond the layout");
    return pick(idioma, "campo %1 (%2)", "campo %1 (%2)", "field %1 (%2)")
        .arg(p.campo + 1)
        .arg(c.campos()[static_cast<size_t>(p.campo)].campo);
}

// Gives a single position when the end is missing or not after the start, and nothing when the
// start is 0.
QString posicoes(const Problema& p, int idioma) {
    if (p.inicio <= 0) return QString();
    if (p.fim <= p.inicio)
        return pick(idioma, "posição %1", "posición %1", "position %1").arg(p.inicio);
    return pick(idioma, "posições %1 a %2", "posiciones %1 a %2", "positions %1 to %2")
        .arg(p.inicio)
        .arg(p.fim);
}

} // namespace

// Builds "line L, field, positions, "value": description", leaving out the parts a problem lacks.
// A Valor problem always shows its value, so an empty value appears as "".
QString linhaProblema(const Problema& p, const Conferidor& c, int idioma) {
    QStringList partes;
    partes << pick(idioma, "linha %1", "línea %1", "line %1").arg(p.linha);
    const QString campo = nomeCampo(p, c, idioma);
    if (!campo.isEmpty()) partes << campo;
    const QString pos = posicoes(p, idioma);
    if (!pos.isEmpty()) partes << pos;
    QString s = partes.join(QStringLiteral(", "));
    if (!p.valor.isEmpty() || p.tipo == TipoProblema::Valor)
        s += QStringLiteral(", \"") + p.valor + QLatin1Char('"');
    return s + QStringLiteral(": ") + descricaoProblema(p, idioma);
}

QString textoResumo(const Resumo& r, Codificacao codificacao, int idioma) {
    // The locale sets the number grouping; for example, 12345 becomes "12.345" in Portuguese.
    const QLocale local(idioma == 3   ? QLocale::English
                        : idioma == 2 ? QLocale::Spanish
                                      : QLocale::Portuguese,
                        idioma == 3   ? QLocale::UnitedStates
                        : idioma == 2 ? QLocale::Spain
                                      : QLocale::Brazil);
    QString s = (r.registros == 1 ? pick(idioma, "%1 registro", "%1 registro", "%1 record")
                                  : pick(idioma, "%1 registros", "%1 registros", "%1 records"))
                    .arg(local.toString(r.registros));
    if (r.problemas == 0) {
        s += pick(idioma, ", nenhum problema", ", ningún problema", ", no problems");
    } else {
        s += (r.problemas == 1
                  ? pick(idioma, ", %1 problema: ", ", %1 problema: ", ", %1 problem: ")
                  : pick(idioma, ", %1 problemas: ", ", %1 problemas: ", ", %1 problems: "))
                 .arg(local.toString(r.problemas));
        QStringList tipos;
        // Kinds are listed in enum order, and kinds with no problems are left out.
        for (int k = 0; k < kTiposProblema; ++k)
            if (r.porTipo[static_cast<size_t>(k)] > 0)
                tipos << nomeProblema(static_cast<TipoProblema>(k), idioma) + QStringLiteral(" ") +
                             local.toString(r.porTipo[static_cast<size_t>(k)]);
        s += tipos.join(QStringLiteral(", "));
    }
    s += QLatin1Char('.');
    if (!r.completo) {
        // Integer percent of the bytes read: 300 of 1200 bytes gives 25, and an empty file gives
        // 0.
        const int pct = r.tamanho > 0 ? static_cast<int>(r.bytesLidos * 100 / r.tamanho) : 0;
        s += pick(idioma, " Conferência interrompida: %1% do arquivo lido.",
                  " Verificación interrumpida: %1% del archivo leído.",
                  " Check stopped: %1% of the file read.")
                 .arg(pct);
    }
    // The advice to check as ISO-8859-1 appears only when the file was read as UTF-8 and had
    // encoding faults.
    if (r.porTipo[static_cast<size_t>(TipoProblema::Codificacao)] > 0 &&
        codificacao == Codificacao::Utf8)
        s += pick(idioma, " O arquivo não está todo em UTF-8: confira-o como ISO-8859-1.",
                  " El archivo no está todo en UTF-8: verifíquelo como ISO-8859-1.",
                  " The file is not all UTF-8: check it as ISO-8859-1.");
    return s;
}

namespace {
// A spreadsheet takes a cell that begins with = + - @ as a formula, and a
// formula can fetch or run things: a value from a received file that would
// be one is kept as text by a leading apostrophe. Signed numbers stay as
// they are.
bool pareceFormula(const QString& s) {
    if (s.isEmpty()) return false;
    const QChar c = s.front();
    // A leading tab or CR is also treated as a formula start.
    if (c != u'=' && c != u'+' && c != u'-' && c != u'@' && c != u'\t' && c != u'\r') return false;
    // A sign followed only by digits, dots, commas and spaces, with at least one digit, is a
    // number: "-12,50" stays as it is, while "-", "+A1" and "-1+2" get the apostrophe.
    if (c == u'+' || c == u'-') {
        bool digito = false;
        for (qsizetype i = 1; i < s.size(); ++i) {
            const QChar d = s.at(i);
            if (d.isDigit())
                digito = true;
            else if (d != u'.' && d != u',' && d != u' ')
                return true;
        }
        return !digito;
    }
    return true;
}

// Every value is quoted, with inner quotes doubled: He said "hi" becomes "He said ""hi""".
QByteArray csv(const QString& s) {
    QString t = pareceFormula(s) ? QLatin1Char('\'') + s : s;
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return '"' + t.toUtf8() + '"';
}
} // namespace

// The header has nine semicolon-separated columns, in the order linhaCsv writes them, and ends in
// CRLF.
QByteArray cabecalhoCsv(int idioma) {
    return "\xEF\xBB\xBF" +
           pick(idioma, "Linha;Registro;Campo;Código;Início;Fim;Valor;Problema;Descrição",
                "Línea;Registro;Campo;Código;Inicio;Fin;Valor;Problema;Descripción",
                "Line;Record;Field;Code;Start;End;Value;Problem;Description")
               .toUtf8() +
           "\r\n";
}

QByteArray linhaCsv(const Problema& p, const Conferidor& c, int idioma) {
    const int n = static_cast<int>(c.campos().size());
    QByteArray l = QByteArray::number(p.linha) + ';';
    // Record numbers are 1-based; a problem with no record leaves the column empty.
    l += (p.registro >= 0 ? QByteArray::number(p.registro + 1) : QByteArray()) + ';';
    l += (p.campo >= 0 && p.campo < n ? QByteArray::number(p.campo + 1) : QByteArray()) + ';';
    // For a problem beyond the layout, the code column takes esperado, which is the unknown key
    // for JSON.
    l += csv(p.campo >= 0 && p.campo < n ? c.campos()[static_cast<size_t>(p.campo)].campo
                                         : (p.campo == n ? p.esperado : QString())) +
         ';';
    l += (p.inicio > 0 ? QByteArray::number(p.inicio) : QByteArray()) + ';';
    l += (p.fim > 0 ? QByteArray::number(p.fim) : QByteArray()) + ';';
    l += csv(p.valor) + ';';
    l += csv(nomeProblema(p.tipo, idioma)) + ';';
    l += csv(descricaoProblema(p, idioma)) + "\r\n";
    return l;
}

// ---- A file being checked -------------------------------------------------------

Conferencia::Conferencia(const LayoutAmostra& layout, const QString& arquivo,
                         Codificacao codificacao)
    : m_conferidor(layout, codificacao), m_arquivo(arquivo) {}

Conferencia::~Conferencia() = default;

// The layout is checked first, before any file is touched. A second handle, m_acesso, serves the
// re-reads of registro, so they never move the scanning position of m_file.
bool Conferencia::abre(int idioma) {
    m_erro = m_conferidor.erro(idioma);
    if (!m_erro.isEmpty()) return false;
    const QFileInfo info(m_arquivo);
    if (info.isDir()) {
        m_erro = pick(idioma, "\"%1\" é uma pasta, não um arquivo.",
                      "\"%1\" es una carpeta, no un archivo.", "\"%1\" is a folder, not a file.")
                     .arg(m_arquivo);
        return false;
    }
    m_file.setFileName(m_arquivo);
    if (!info.exists() || !m_file.open(QIODevice::ReadOnly)) {
        m_erro = pick(idioma, "Não foi possível ler o arquivo \"%1\": %2",
                      "No se pudo leer el archivo \"%1\": %2", "Cannot read file \"%1\": %2")
                     .arg(m_arquivo, info.exists() ? m_file.errorString()
                                                   : pick(idioma, "não existe", "no existe",
                                                          "it does not exist"));
        return false;
    }
    // The size is kept for the percentage read in the summary.
    m_tamanho = m_file.size();
    // Text never holds NUL: such a file is no exchange file in any encoding.
    if (m_file.peek(kAmostraBinario).contains('\0')) {
        m_erro = pick(idioma, "O arquivo \"%1\" não é texto (tem bytes nulos).",
                      "El archivo \"%1\" no es texto (tiene bytes nulos).",
                      "File \"%1\" is not text (it holds NUL bytes).")
                     .arg(m_arquivo);
        return false;
    }
    m_acesso.setFileName(m_arquivo);
    if (!m_acesso.open(QIODevice::ReadOnly)) {
        m_erro = m_acesso.errorString();
        return false;
    }
    m_leitor = std::make_unique<LeitorRegistros>(&m_file, m_conferidor.json());
    return true;
}

qint64 Conferencia::bytesLidos() const {
    return m_leitor ? m_leitor->posicao() : 0;
}

// Keeps the start of records 0, kPasso, 2·kPasso and so on, so m_indice[b] is where block b
// begins. This holds because avanca hands every record here in order.
void Conferencia::indexa(const RegistroBruto& r) {
    if (r.numero % kPasso == 0) m_indice.push_back({r.offset, r.linha, r.coluna});
}

// Reads whole records until the reader has gone past its position plus bytes, so each call reads
// at least one record. Returns false once the file has ended.
bool Conferencia::avanca(qint64 bytes) {
    if (m_terminou || !m_leitor) return false;
    const qint64 ate = m_leitor->posicao() + bytes;
    RegistroBruto r;
    RegistroConferido completo;
    auto conta = [&](const std::vector<Problema>& ps) {
        for (const Problema& p : ps) {
            ++m_problemas;
            ++m_porTipo[static_cast<size_t>(p.tipo)];
            if (p.registro >= 0 && m_marcas.size() < kMaxMarcas)
                m_marcas.push_back({p.registro, p.campo});
        }
    };
    // Problems outside records are flushed before each record and at the end, and are reported as
    // a record numbered -1.
    auto fora = [&] {
        std::vector<Problema> ps = m_leitor->problemasForaDeRegistro();
        if (ps.empty()) return;
        conta(ps);
        if (aoEncontrarProblema) {
            RegistroConferido rc;
            rc.numero = -1;
            rc.problemas = ps;
            aoEncontrarProblema(rc);
        }
        m_doArquivo.insert(m_doArquivo.end(), ps.begin(), ps.end());
    };
    do {
        // At the end, a read error of the reader becomes the check's error.
        if (!m_leitor->proximo(r)) {
            fora();
            m_terminou = true;
            if (!m_leitor->erro().isEmpty()) m_erro = m_leitor->erro();
            return false;
        }
        fora();
        indexa(r);
        m_conferidor.confere(r, m_atual, false);
        m_numero = r.numero + 1;
        if (m_atual.problemas.empty()) continue;
        conta(m_atual.problemas);
        if (aoEncontrarProblema) {
            // Only a record with problems is checked again with detail; r's bytes still hold,
            // since the reader has not been called again.
            m_conferidor.confere(r, completo, true);
            aoEncontrarProblema(completo);
        }
    } while (m_leitor->posicao() < ate);
    return true;
}

// Reads until record n has been read, or until the file ends, in steps of kBloco bytes.
void Conferencia::leAte(qint64 n) {
    while (!m_terminou && m_numero <= n)
        avanca(kBloco);
}

Resumo Conferencia::resumo() const {
    Resumo r;
    r.registros = m_numero;
    r.problemas = m_problemas;
    r.porTipo = m_porTipo;
    r.completo = m_terminou;
    r.bytesLidos = bytesLidos();
    r.tamanho = m_tamanho;
    return r;
}

// Gives the detailed check of record n from a cache of blocks of kPasso records; a block not
// cached replaces the one least recently used. It returns null for a record not yet read, for a
// failed seek, and for a block that ended early.
const RegistroConferido* Conferencia::registro(qint64 n) {
    if (n < 0 || n >= m_numero) return nullptr;
    const qint64 b = n / kPasso;
    Bloco* bloco = nullptr;
    for (Bloco& x : m_blocos)
        if (x.indice == b) bloco = &x;
    if (!bloco) {
        bloco = &*std::min_element(m_blocos.begin(), m_blocos.end(),
                                   [](const Bloco& x, const Bloco& y) { return x.uso < y.uso; });
        // The block is marked empty before the re-read, so a failed seek leaves no records under a
        // stale index.
        bloco->indice = -1;
        bloco->registros.clear();
        const Ponto& p = m_indice[static_cast<size_t>(b)];
        if (!m_acesso.seek(p.offset)) return nullptr;
        // The fresh reader starts at the index point with that record's number, line and column.
        // For JSON, an offset above 0 means it starts inside the list.
        LeitorRegistros leitor(&m_acesso, m_conferidor.json(), p.offset, p.linha, b * kPasso,
                               p.coluna);
        RegistroBruto r;
        // Only records the scan has already counted are read again.
        const qint64 ate = std::min(m_numero, (b + 1) * kPasso);
        for (qint64 k = b * kPasso; k < ate && leitor.proximo(r); ++k) {
            bloco->registros.emplace_back();
            m_conferidor.confere(r, bloco->registros.back(), true);
        }
        bloco->indice = b;
    }
    bloco->uso = ++m_uso;
    const size_t k = static_cast<size_t>(n - b * kPasso);
    return k < bloco->registros.size() ? &bloco->registros[k] : nullptr;
}

// ---- The layout ----------------------------------------------------------------

LayoutAmostra leLayoutParaConferir(double idLayout) {
    const LayoutTransferido l = leLayout(idLayout);
    QHash<QString, std::pair<QString, QString>> catalogo;
    db::Query q;
    q.setDatabaseName(QStringLiteral("Data_Base"));
    q.sql().add(QStringLiteral("SELECT CAMPO, DESCRICAO, FORMATO_PADRAO FROM ") + kViewCatalogo);
    q.open();
    for (; !q.eof(); q.next())
        catalogo.insert(q.fields(0).asString().trimmed(),
                        {q.fields(1).asString(), q.fields(2).asString()});
    LayoutAmostra a;
    a.descricao = l.descricao;
    a.formato = l.formato.trimmed();
    for (const CampoTransferido& c : l.campos) {
        const QString codigo = c.campo.trimmed();
        const auto it = catalogo.constFind(codigo);
        a.campos.push_back({codigo, it == catalogo.constEnd() ? codigo : it->first,
                            c.formato.toString(),
                            it == catalogo.constEnd() ? QString() : it->second});
    }
    return a;
}

} // namespace zelta::layout
