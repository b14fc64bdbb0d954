// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user profile store: named text values grouped in sections, kept in
// a plain-text INI file ("[Section]" lines, then "key=value" lines). Values
// are stored and returned as the exact text given; nothing is converted.
//
// The file keeps what was written by hand: comment and blank lines, lines
// the reader does not understand, the spelling of keys, line ends (LF, CRLF
// or CR) and encoding (UTF-8, with or without a byte-order mark, or UTF-16
// with one) all come back as they stood; a save rewrites only the lines of
// values that changed and adds new values after the last one of their
// section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether the bytes are UTF-8 as the store writes it into a UTF-16 file.
bool IsValidUtf8(std::string_view text);

// What a save may write over (see CProfileStore::Save).
struct ProfileSaveRules {
    std::string mainSection;  // empty: every readable file is a store
    std::vector<std::string> ownPrefixes;
    // The caller holds the store's lock (CProfileLock): temporary files
    // that an interrupted save left beside the store are removed.
    bool locked = false;
};

class CProfileStore {
public:
    // A larger file is not read at all: a save moves it aside whole.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

    CProfileStore() = default;

    // Reads the text of an INI file. Never fails: what is not understood is
    // kept as it stands and read as nothing; keys are matched without regard
    // to ASCII case, the first occurrence of a key wins. Bytes that are not
    // text (a NUL, broken UTF-16, too large) read as an empty store that is
    // not Readable.
    static CProfileStore Parse(const std::string& bytes);
    // The file's bytes: what was parsed, with the changes made since.
    std::string Serialize() const;

    // Replaces the content by that of the file (a symbolic link is
    // followed). A missing file, anything that is not a regular file and a
    // file that cannot be read whole read as empty. Returns false when
    // nothing was read.
    bool Load(const std::string& path);
    // Writes the file by atomic replacement, creating its directory. A store
    // keeps its owner and mode; a symbolic link to a store is written
    // through. Whatever else stands at the path (a link to something else,
    // a device, a FIFO, a directory, a file that cannot be read) is first
    // renamed to AsideName(path, ...) and never written into; the new store
    // then holds the values alone. A store whose
    // mode allows no writing is left alone, and a file that already holds
    // this text is not written again. On failure the earlier file is left
    // whole and false is returned.
    //
    // With rules, a file counts as a store only when it is blank, holds
    // the main section, or holds only sections whose names start with an
    // own prefix: another program's file is moved aside, never written
    // into. A text larger than kMaxFileBytes is never written (it could not
    // be read back). failure, when given, receives why nothing was saved.
    using SaveRules = ProfileSaveRules;
    bool Save(const std::string& path, const SaveRules& rules = {}, std::string* failure = nullptr) const;
    // "<path>.moved-aside-YYYYMMDD-HHMMSS" (local time), with "-2", "-3"...
    // appended while that name is taken.
    static std::string AsideName(const std::string& path, int attempt);

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Every value the file gives the key in the section, in file order,
    // those that Get does not see included; the first is Get's.
    std::vector<std::string> Values(const std::string& section, const std::string& key) const;
    // The bytes as text the way Parse reads them: UTF-8 without its
    // byte-order mark, UTF-16 decoded. None when they are not text.
    static std::optional<std::string> DecodedText(const std::string& bytes);
    // False when the section or key cannot be written to the file (empty,
    // or holding a line break, a NUL, "=" in a key or "]" in a section
    // name, or text that is not UTF-8 in a UTF-16 file).
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    bool Remove(const std::string& section, const std::string& key);
    bool RemoveSection(const std::string& section);

    bool Empty() const { return Sections().empty(); }
    std::vector<std::string> Sections() const;
    std::vector<std::pair<std::string, std::string>> Entries(const std::string& section) const;

    // The bytes were text this store can write back (see Parse).
    bool Readable() const { return m_bReadable; }
    // Readable, and every line is blank, a comment, a section or a value of
    // one: what a link may point to for it to be written through.
    bool ReadsAsStore() const { return m_bReadable && m_nUnknownLines == 0; }

private:
    enum class Encoding : std::uint8_t { Utf8, Utf8Bom, Utf16Le, Utf16Be };
    enum class ItemKind : std::uint8_t { Verbatim, Header, Entry, Shadow, Removed };
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    // A line, or a run of lines kept as they stand, in file order. Texts
    // are ranges of m_buf; a Verbatim run holds its own line ends.
    struct Item {
        std::uint32_t begin, len;
        ItemKind kind;
        std::uint8_t eol;  // Header, Entry, Shadow: the line's end
        std::uint32_t ref;  // Header: section; Entry, Shadow: entry
    };
    struct Entry {
        std::uint32_t section;
        std::uint32_t keyBegin, keyLen;
        std::uint32_t valBegin, valLen;  // the escaped text as written
        std::uint32_t prefixLen;  // file lines: up to and with "="
        std::uint32_t item;  // kNone: added since the parse
        std::uint32_t next;  // next file entry of the section
        bool removed;
    };
    struct Section {
        std::uint32_t nameBegin, nameLen;
        std::uint32_t first, last;  // file entries, linked through next
        std::uint32_t anchor;  // item after which added entries go
        std::vector<std::uint32_t> added;
    };

    // A line of m_buf: its text ends at end, its line end at after.
    struct Line {
        std::uint32_t begin, end, after;
        std::uint8_t eol;
    };

    static CProfileStore ParseOwned(std::string bytes);
    bool TakeText(std::string bytes);
    void ParseLines();
    void ParseLine(const Line& line, std::uint32_t& section);
    void KeepVerbatim(const Line& line, bool understood);
    bool ParseHeader(std::string_view trimmed, const Line& line, std::uint32_t& section);
    bool ParseEntry(const Line& line, std::uint32_t section);
    bool Owned(const SaveRules& rules) const;
    int WriteTo(const std::string& path, const SaveRules& rules, const std::string& text) const;
    int StartBeside(const std::string& path, const SaveRules& rules) const;
    std::string_view Text(std::uint32_t begin, std::uint32_t len) const;
    std::uint32_t Append(std::string_view s);
    std::uint32_t FindSection(std::string_view name) const;
    std::uint32_t FindEntry(std::uint32_t section, std::string_view key) const;
    std::uint32_t AddSection(std::string_view name, std::uint32_t anchor);
    void IndexSection(std::uint32_t id);
    void IndexEntry(std::uint32_t id);
    bool Live(std::uint32_t section) const;

    std::string m_buf;  // every text, as UTF-8
    std::vector<Item> m_items;
    std::vector<Entry> m_entries;
    std::vector<Section> m_sections;
    // Open-addressing tables of ids (kNone: free), folded names hashed.
    std::vector<std::uint32_t> m_sectionIndex, m_entryIndex;
    Encoding m_encoding = Encoding::Utf8;
    std::uint8_t m_eol = 1;  // the line end new lines get
    bool m_bReadable = true;
    std::uint32_t m_nUnknownLines = 0;
};

// The advisory lock of a store, held for the object's life: an flock on
// "<store>.lock" beside it, so that copies of the program read, decide and
// write the store one after the other. Taken again by the same thread it
// is only counted. When the lock file cannot be made or the lock is not
// given within a few seconds (another copy hangs), it is not Held and the
// caller goes on without it.
class CProfileLock {
public:
    explicit CProfileLock(const std::string& storePath);
    ~CProfileLock();
    CProfileLock(const CProfileLock&) = delete;
    CProfileLock& operator=(const CProfileLock&) = delete;
    bool Held() const { return m_bHeld; }
    static std::string LockName(const std::string& storePath) { return storePath + ".lock"; }

private:
    std::string m_strPath;
    bool m_bHeld = false;
};
