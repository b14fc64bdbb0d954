// The per-user profile store: named text values grouped in sections, kept in
// a plain-text INI file ("[Section]" lines, then "key=value" lines). Values
// are stored and returned as the exact text given; nothing is converted.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CProfileStore {
public:
    // Files above this size are read only up to it (the last partial line is
    // dropped): the store is a few kilobytes, anything larger is not ours.
    static constexpr std::size_t kMaxFileBytes = 1 << 20;

    CProfileStore() = default;

    // Reads the text of an INI file. Never fails: what is not understood is
    // skipped; keys are matched without regard to ASCII case, the first
    // occurrence of a key wins.
    static CProfileStore Parse(const std::string& bytes);
    // The file's text, one line per value, sections in their first order.
    std::string Serialize() const;

    // Replaces the content by that of the file; a missing, unreadable or
    // non-regular file reads as empty. Returns false when nothing was read.
    bool Load(const std::string& path);
    // Writes the file by atomic replacement, creating its directory. On
    // failure the earlier file is left whole and false is returned.
    bool Save(const std::string& path) const;

    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // False when the section or key cannot be written to the file (empty,
    // or holding a line break, "=" in a key or "]" in a section name).
    bool Set(const std::string& section, const std::string& key, const std::string& value);
    bool Remove(const std::string& section, const std::string& key);
    bool RemoveSection(const std::string& section);

    bool Empty() const { return Sections().empty(); }
    std::vector<std::string> Sections() const;
    std::vector<std::pair<std::string, std::string>> Entries(const std::string& section) const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::map<std::string, std::size_t> index;  // folded key -> entry
    };
    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;
    Section& AddSection(const std::string& name);

    std::vector<Section> m_sections;
    std::map<std::string, std::size_t> m_index;  // folded name -> section
};
