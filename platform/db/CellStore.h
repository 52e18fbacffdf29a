#pragma once

#include <QVariant>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace zelta::db {

// The rows of a result kept compactly: one tag byte and one 8-byte slot per
// cell, texts and blobs as bytes in a shared arena, anything else as a
// QVariant on the side. Rows live in blocks of fixed size, so appending never
// moves what was read, and memory grows with the rows read. A value reads
// back exactly as it was given: same type, same null.
//
// Cells are appended row by row, column by column; a driver may append them
// straight from its own buffers (appendUtf8, appendBlob) without building a
// Qt value per cell.
class CellStore {
public:
    explicit CellStore(int columns = 0) { reset(columns); }
    CellStore(const CellStore&) = delete;
    CellStore& operator=(const CellStore&) = delete;

    // Drops every row (and the memory they held) and sets the column count.
    void reset(int columns);
    int columns() const { return m_columns; }
    // Complete rows held.
    int rows() const { return static_cast<int>(m_cells / static_cast<size_t>(m_width)); }

    void appendNull() { slot(Tag::Null); }
    void appendInteger(qint64 v) { slot(Tag::Integer)->i = v; }
    void appendDouble(double v) { slot(Tag::Double)->d = v; }
    // Text as UTF-8; reads back as QString::fromUtf8 of these bytes.
    void appendUtf8(const char* data, size_t size);
    // Bytes; reads back as a QByteArray (a null one when empty).
    void appendBlob(const char* data, size_t size);
    // Any value: 64-bit numbers, texts and bytes are kept compactly, the
    // rest as they are.
    void appendValue(const QVariant& v);
    // Drops cells of a row not completed (a read that failed half-way).
    void dropPartialRow();
    // Appends count rows of another store with the same columns.
    void appendRows(const CellStore& from, int firstRow, int count);

    QVariant value(int row, int column) const;
    // Replaces one value (edits written back).
    void setValue(int row, int column, const QVariant& v);

    // Bytes held, for the figures.
    size_t bytesUsed() const;

private:
    enum class Tag : std::uint8_t { Null, Integer, Double, Utf8, Utf16, Blob, Variant };
    union Slot {
        qint64 i;
        double d;
        const char* p; // a 32-bit length followed by the bytes
        size_t index;  // into m_variants
    };
    // Memory of a fixed size, handed back to a small cache shared by every
    // store when released: a list opened again, refreshed or sorted reuses
    // pages already mapped instead of faulting in new ones.
    class Chunk {
    public:
        explicit Chunk(size_t size);
        Chunk(Chunk&& o) noexcept : m_data(std::exchange(o.m_data, nullptr)), m_size(o.m_size) {}
        Chunk& operator=(Chunk&&) = delete;
        Chunk(const Chunk&) = delete;
        ~Chunk();
        char* data() const { return m_data; }

    private:
        char* m_data;
        size_t m_size;
    };
    // The values of a block's cells first (aligned), then their tags.
    struct Block {
        Chunk memory;
        Slot* values;
        Tag* tags;
    };
    static constexpr size_t kBlockRows = 4096;
    static constexpr size_t kArenaChunk = 256 * 1024;

    Slot* slot(Tag tag) {
        if (m_left == 0) nextBlock();
        --m_left;
        ++m_cells;
        *m_tagAt++ = tag;
        return m_slotAt++;
    }
    void nextBlock();
    void seek(size_t cell);
    // Copies bytes into the arena after their 32-bit length; null when
    // they do not fit one.
    const char* copyBytes(const char* data, size_t size);
    size_t blockOf(int row) const { return static_cast<size_t>(row) / kBlockRows; }
    size_t offsetOf(int row, int column) const {
        return (static_cast<size_t>(row) % kBlockRows) * static_cast<size_t>(m_width) +
               static_cast<size_t>(column);
    }

    int m_columns = 0;
    int m_width = 1; // columns, at least 1
    size_t m_blockCells = kBlockRows;
    size_t m_cells = 0;
    // Where the next cell goes in the current block, and the room left there.
    Tag* m_tagAt = nullptr;
    Slot* m_slotAt = nullptr;
    size_t m_left = 0;
    std::vector<Block> m_blocks;
    std::vector<Chunk> m_arena;                 // chunks of small values
    std::vector<std::unique_ptr<char[]>> m_big; // one a big value
    char* m_arenaAt = nullptr;
    size_t m_arenaLeft = 0;
    size_t m_arenaBytes = 0;
    std::deque<QVariant> m_variants;
};

} // namespace zelta::db
