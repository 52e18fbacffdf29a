/*
 * Stores result cells in fixed-size blocks holding 8-byte slots and tag bytes. Texts and blobs are
 * copied behind a 32-bit length into 256 KB arena chunks or into allocations of their own, and
 * other values into a deque of QVariants. Cells go in through slot(), which advances the write
 * position and calls nextBlock when a block is full; seek moves that position back to drop a
 * partial row. Block and arena memory comes from a process-wide cache of released chunks, reused
 * on exact size matches.
 */
#include "platform/db/CellStore.h"

#include "platform/db/Connection.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

namespace zelta::db {

namespace {

// Copies rather than casts, because arena values follow one another unaligned and the length
// prefix may sit at any address.
std::uint32_t storedSize(const char* p) {
    std::uint32_t size = 0;
    std::memcpy(&size, p, sizeof size);
    return size;
}

// Released chunks kept for the next store, up to a few megabytes.
class ChunkCache {
public:
    ~ChunkCache() {
        s_gone = true;
        for (const auto& [size, data] : m_free)
            delete[] data;
    }
    char* take(size_t size) {
        {
            std::lock_guard lock(m_mutex);
            // Only an exact size match is reused; the found entry is replaced by the last one, so
            // the list's order is not kept.
            for (size_t i = m_free.size(); i-- > 0;)
                if (m_free[i].first == size) {
                    char* data = m_free[i].second;
                    m_free[i] = m_free.back();
                    m_free.pop_back();
                    m_bytes -= size;
                    return data;
                }
        }
        return new char[size];
    }
    void give(char* data, size_t size) {
        {
            std::lock_guard lock(m_mutex);
            // Keeps at most 32 MB and 256 chunks; past either limit the memory is freed.
            if (m_bytes + size <= kBytes && m_free.size() < kChunks) {
                m_free.emplace_back(size, data);
                m_bytes += size;
                return;
            }
        }
        delete[] data;
    }
    static ChunkCache* instance() {
        static ChunkCache cache;
        // Returns null once the static has been destroyed at exit, so chunks released later use
        // plain new and delete.
        return s_gone ? nullptr : &cache;
    }

private:
    static constexpr size_t kBytes = 32u << 20;
    static constexpr size_t kChunks = 256;
    static inline bool s_gone = false; // a store may outlive the cache at exit
    std::mutex m_mutex;
    std::vector<std::pair<size_t, char*>> m_free;
    size_t m_bytes = 0;
};

} // namespace

CellStore::Chunk::Chunk(size_t size) : m_size(size) {
    ChunkCache* cache = ChunkCache::instance();
    m_data = cache ? cache->take(size) : new char[size];
}

CellStore::Chunk::~Chunk() {
    if (!m_data) return;
    if (ChunkCache* cache = ChunkCache::instance())
        cache->give(m_data, m_size);
    else
        delete[] m_data;
}

void CellStore::reset(int columns) {
    // Width is never below 1, so rows() and the block arithmetic never divide by zero.
    m_columns = std::max(columns, 0);
    m_width = std::max(columns, 1);
    // 5 columns give 20480 cells per block, so each block holds exactly 4096 rows and no row spans
    // two blocks.
    m_blockCells = kBlockRows * static_cast<size_t>(m_width);
    m_cells = 0;
    m_tagAt = nullptr;
    m_slotAt = nullptr;
    m_left = 0;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_big.clear();
    m_big.shrink_to_fit();
    m_arenaAt = nullptr;
    m_arenaLeft = 0;
    m_arenaBytes = 0;
    m_variants.clear();
    m_variants.shrink_to_fit();
}

void CellStore::nextBlock() {
    const size_t block = m_cells / m_blockCells;
    if (block == m_blocks.size()) {
        // Slots come first so they stay 8-byte aligned, then one tag byte per cell: 9 bytes a
        // cell, 184320 bytes for 5 columns.
        Chunk memory(m_blockCells * (sizeof(Slot) + sizeof(Tag)));
        auto* values = reinterpret_cast<Slot*>(memory.data());
        auto* tags = reinterpret_cast<Tag*>(memory.data() + m_blockCells * sizeof(Slot));
        m_blocks.push_back({std::move(memory), values, tags});
    }
    seek(m_cells);
}

void CellStore::seek(size_t cell) {
    const size_t block = cell / m_blockCells;
    const size_t offset = cell % m_blockCells;
    m_cells = cell;
    // Past the allocated blocks no position is kept, and m_left of 0 makes the next slot() call
    // nextBlock.
    if (block >= m_blocks.size()) {
        m_tagAt = nullptr;
        m_slotAt = nullptr;
        m_left = 0;
        return;
    }
    m_tagAt = m_blocks[block].tags + offset;
    m_slotAt = m_blocks[block].values + offset;
    m_left = m_blockCells - offset;
}

void CellStore::dropPartialRow() {
    // Rounds the cell count down to whole rows: with 3 columns and 7 cells written, rows() is 2
    // and writing resumes at cell 6.
    seek(static_cast<size_t>(rows()) * static_cast<size_t>(m_width));
}

const char* CellStore::copyBytes(const char* data, size_t size) {
    // A size that does not fit the 32-bit prefix returns null, and callers then keep the value as
    // a QVariant instead.
    if (size > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    const auto stored = static_cast<std::uint32_t>(size);
    const size_t need = sizeof stored + size;
    char* at;
    // Anything over 64 KB with its prefix is allocated alone but still counted in m_arenaBytes.
    if (need > kArenaChunk / 4) {
        // A big value gets memory of its own: chunks stay small and full.
        m_big.push_back(std::make_unique_for_overwrite<char[]>(need));
        at = m_big.back().get();
        m_arenaBytes += need;
    } else {
        // When the current chunk lacks room a fresh one is started, and whatever was left of the
        // old one stays unused.
        if (m_arenaLeft < need) {
            m_arena.emplace_back(kArenaChunk);
            m_arenaAt = m_arena.back().data();
            m_arenaLeft = kArenaChunk;
            m_arenaBytes += kArenaChunk;
        }
        at = m_arenaAt;
        m_arenaAt += need;
        m_arenaLeft -= need;
    }
    std::memcpy(at, &stored, sizeof stored);
    if (size > 0) std::memcpy(at + sizeof stored, data, size);
    return at;
}

void CellStore::appendUtf8(const char* data, size_t size) {
    if (const char* p = copyBytes(data, size)) {
        slot(Tag::Utf8)->p = p;
        return;
    }
    appendValue(QString::fromUtf8(data, static_cast<qsizetype>(size)));
}

void CellStore::appendBlob(const char* data, size_t size) {
    if (const char* p = copyBytes(data, size)) {
        slot(Tag::Blob)->p = p;
        return;
    }
    m_variants.emplace_back(QByteArray(data, static_cast<qsizetype>(size)));
    slot(Tag::Variant)->index = m_variants.size() - 1;
}

void CellStore::appendValue(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        appendNull();
        return;
    // Only 64-bit integers and doubles go into the slot itself; other numeric types such as int
    // reach the default case and stay QVariants with their type.
    case QMetaType::LongLong:
        appendInteger(v.toLongLong());
        return;
    case QMetaType::Double:
        appendDouble(v.toDouble());
        return;
    case QMetaType::QString: {
        // Kept as UTF-16: exact for any text, lone surrogates included. An
        // empty text keeps its own null-or-not as a value.
        const QString s = v.toString();
        if (!s.isEmpty()) {
            const size_t bytes = static_cast<size_t>(s.size()) * sizeof(QChar);
            if (const char* p = copyBytes(reinterpret_cast<const char*>(s.constData()), bytes)) {
                slot(Tag::Utf16)->p = p;
                return;
            }
        }
        break;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        // An empty byte array goes to the list so it reads back as given; appendBlob's empty value
        // would read back as a null array.
        if (!b.isEmpty()) {
            appendBlob(b.constData(), static_cast<size_t>(b.size()));
            return;
        }
        break;
    }
    default:
        break;
    }
    m_variants.push_back(v);
    slot(Tag::Variant)->index = m_variants.size() - 1;
}

void CellStore::appendRows(const CellStore& from, int firstRow, int count) {
    for (int r = firstRow; r < firstRow + count; ++r) {
        // The source must have at least m_columns columns and the rows asked for.
        const Block& b = from.m_blocks[from.blockOf(r)];
        for (int c = 0; c < m_columns; ++c) {
            const size_t at = from.offsetOf(r, c);
            const Slot& s = b.values[at];
            switch (b.tags[at]) {
            case Tag::Null:
                appendNull();
                break;
            case Tag::Integer:
                appendInteger(s.i);
                break;
            case Tag::Double:
                appendDouble(s.d);
                break;
            case Tag::Utf8:
            case Tag::Utf16:
            case Tag::Blob: {
                const Tag tag = b.tags[at];
                // The bytes are copied into this store's own arena, so nothing here points into
                // the source's memory.
                const char* p = copyBytes(s.p + sizeof(std::uint32_t), storedSize(s.p));
                slot(tag)->p = p;
                break;
            }
            case Tag::Variant:
                m_variants.push_back(from.m_variants[s.index]);
                slot(Tag::Variant)->index = m_variants.size() - 1;
                break;
            }
        }
    }
}

QVariant CellStore::value(int row, int column) const {
    // An out-of-range row or column reads as an invalid QVariant, the same as a Null cell.
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns) return QVariant();
    const Block& b = m_blocks[blockOf(row)];
    const size_t at = offsetOf(row, column);
    const Slot& s = b.values[at];
    switch (b.tags[at]) {
    case Tag::Null:
        break;
    case Tag::Integer:
        return QVariant(static_cast<qlonglong>(s.i));
    case Tag::Double:
        return QVariant(s.d);
    case Tag::Utf8:
        return QVariant(QString::fromUtf8(s.p + sizeof(std::uint32_t),
                                          static_cast<qsizetype>(storedSize(s.p))));
    case Tag::Utf16: {
        const std::uint32_t bytes = storedSize(s.p);
        // The stored length is in bytes; halving it gives the UTF-16 code units, 10 bytes for a
        // 5-character text.
        QString text(static_cast<qsizetype>(bytes / sizeof(QChar)), Qt::Uninitialized);
        std::memcpy(text.data(), s.p + sizeof(std::uint32_t), bytes);
        return QVariant(text);
    }
    case Tag::Blob: {
        const std::uint32_t size = storedSize(s.p);
        // An empty blob reads as the null byte array the engine gives.
        return QVariant(
            size == 0 ? QByteArray()
                      : QByteArray(s.p + sizeof(std::uint32_t), static_cast<qsizetype>(size)));
    }
    case Tag::Variant:
        return m_variants[s.index];
    }
    return QVariant();
}

void CellStore::setValue(int row, int column, const QVariant& v) {
    if (row < 0 || row >= rows() || column < 0 || column >= m_columns) return;
    Block& b = m_blocks[blockOf(row)];
    const size_t at = offsetOf(row, column);
    Tag& tag = b.tags[at];
    Slot& s = b.values[at];
    // Edits are few: the value is kept as given, reusing its place on the
    // side when it has one (texts replaced stay in the arena until reset).
    if (tag == Tag::Variant) {
        m_variants[s.index] = v;
        return;
    }
    // An invalid value makes a compact cell Null without using the list; a Variant cell already
    // stored it in the list above.
    if (!v.isValid()) {
        tag = Tag::Null;
        return;
    }
    m_variants.push_back(v);
    tag = Tag::Variant;
    s.index = m_variants.size() - 1;
}

int Cursor::fetchInto(int maxRows, CellStore& store) {
    // The general path builds a QVariant per cell, then packs each one into the store in fetch
    // order.
    std::vector<QVariant> cells;
    const int rows = fetch(maxRows, cells);
    for (const QVariant& v : cells)
        store.appendValue(v);
    return rows;
}

size_t CellStore::bytesUsed() const {
    // Counts blocks and arena chunks as allocated rather than as filled, and QVariants by their
    // own size only.
    return m_blocks.size() * m_blockCells * (sizeof(Slot) + sizeof(Tag)) + m_arenaBytes +
           m_variants.size() * sizeof(QVariant);
}

} // namespace zelta::db
