// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/MachineFile.h"

#include "platform/profile.h"
#include "platform/readfile.h"
#include "settings/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace {

// French quotation marks and colons take a no-break space, so that a
// message box never wraps a line between the mark and its words.
#define NBSP "\u00a0"
std::string Quoted(const std::string& s) { return "«" NBSP + s + NBSP "»"; }

// A key's name ("valeur a") is one word to the reader.
std::string QuotedKey(const std::string& name) {
    std::string text;
    for (char c : name) text += c == ' ' ? std::string(NBSP) : std::string(1, c);
    return Quoted(text);
}

// Cuts after the last slash, so "cours/set.nuvra" gives "set.nuvra". A path without a slash comes
// back whole, and one that ends in a slash gives an empty name.
std::string FileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A value as a message shows it: long texts are cut at a character's start.
std::string Shown(const std::string& value) {
    // Counted in bytes, not characters, and without the quotation marks and the ellipsis added
    // around the text.
    constexpr std::size_t kMax = 40;
    if (value.size() <= kMax) return Quoted(value);
    // The value is longer than kMax here, so value[40] exists. A byte of the form 10xxxxxx
    // continues a UTF-8 character: with an "é" on bytes 39 and 40, the cut steps back to 39 and
    // the whole letter is dropped rather than split.
    std::size_t cut = kMax;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
    return Quoted(value.substr(0, cut) + "…");
}

// Rounds to the nearest unit by adding half of it before dividing: 70000 bytes give 70512 / 1024,
// shown as "68 ko", and 1572864 bytes give "2 Mo". Just under one mebibyte the text still reads
// "1024 ko".
std::string SizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = 1024 * 1024;
    if (bytes >= kMiB) return std::to_string((bytes + kMiB / 2) / kMiB) + " Mo";
    return std::to_string((bytes + 512) / 1024) + " ko";
}

// Strips spaces and tabs at both ends, not line ends. On a text of blanks alone, b climbs to e and
// the result is empty, which the number checks test for separately.
std::string Trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// Why one value cannot be taken, or nothing when it reads.
std::optional<std::string> ValueFault(const SettingKey& key, const std::string& raw) {
    // A text has no fault of its own here; TextsFault judges it later, against the number it must
    // show.
    if (key.format == SettingFormat::Text) return std::nullopt;
    const std::string text = Trimmed(raw);
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (key.format == SettingFormat::Real) {
        double value = 0;
        // from_chars ignores the locale and stops at the first character that does not fit: "2,5"
        // reads as 2 with the comma left over, and the test on res.ptr refuses it. It also accepts
        // "inf" and "nan", which is why the value must be finite as well.
        const auto res = std::from_chars(begin, end, value);
        if (text.empty() || res.ec != std::errc() || res.ptr != end || !std::isfinite(value))
            return "la valeur " + QuotedKey(key.name) +
                   " n'est pas un nombre écrit avec un point "
                   "décimal (" +
                   Shown(raw) + ")";
        // The store keeps six decimals: 1e-7 would come back as 0.
        if (CNuvraMachine::ReadNumber(FormatReal(value)) != value)
            return "la valeur " + QuotedKey(key.name) +
                   " a plus de six décimales, et la machine n'en garde que six (" + Shown(raw) + ")";
        return std::nullopt;
    }
    // "2.0" stops at the point and is refused, and 3000000000 reports an overflow in res.ec.
    // Neither is rounded or clamped, unlike in ReadInteger, which is more lenient when it takes
    // the value.
    int value = 0;
    const auto res = std::from_chars(begin, end, value);
    if (text.empty() || res.ec != std::errc() || res.ptr != end)
        return "la valeur " + QuotedKey(key.name) + " n'est pas un nombre entier (" + Shown(raw) + ")";
    // The message spells the range out as 0 to 6, so it has to change together with these two
    // constants.
    if (key.isFunctionKind && (value < FT_CONSTANT || value > FT_INVERSE))
        return "la valeur " + QuotedKey(key.name) + " vaut " + std::to_string(value) +
               NBSP ": un type de fonction va de 0 à 6";
    return std::nullopt;
}

using Values = std::vector<std::pair<const SettingKey*, std::string>>;

// The result refers to a text inside values, so it holds until that vector changes. A name that is
// not there gives the static empty string, which outlives the call.
const std::string& ValueOf(const Values& values, const char* name) {
    for (const auto& [key, text] : values)
        if (key->name == name) return text;
    static const std::string none;
    return none;
}

// The texts of a and b go into every store, UTF-16 ones too, and the
// formula shows them: they must be text and show the numbers computed with.
std::optional<std::string> TextsFault(const Values& values) {
    for (const auto& [textKey, numberKey] : {std::pair{"strA", "valeur a"}, std::pair{"strB", "valeur b"}}) {
        const std::string& text = ValueOf(values, textKey);
        // This comes before the text is read as a number or quoted in a message, since Shown cuts
        // long texts on the assumption that they are UTF-8.
        if (!IsValidUtf8(text)) return "la valeur " + QuotedKey(textKey) + " n'est pas un texte UTF-8 valide";
        const std::string& number = ValueOf(values, numberKey);
        // The text carries a decimal comma and the number a point: "2,50" agrees with "2.500000",
        // while "2,5" beside "2.600000" is refused.
        if (!TextShowsNumber(text, CNuvraMachine::ReadNumber(number)))
            return "la valeur " + QuotedKey(textKey) + " (" + Shown(text) + ") ne se lit pas comme " +
                   QuotedKey(numberKey) + " (" + Shown(Trimmed(number)) + ")";
    }
    return std::nullopt;
}

// Why the file's text is not a machine set, or nothing with every value
// of the set in values.
std::optional<std::string> TextFault(const std::string& bytes, Values& values) {
    if (bytes.empty()) return std::string("il est vide");
    // Read as the store reads: UTF-8, or UTF-16 after its byte-order mark.
    const std::optional<std::string> decoded = CProfileStore::DecodedText(bytes);
    if (!decoded || HasControlBytes(*decoded)) return std::string("il ne contient pas du texte");
    // The first test counted raw bytes; this one catches bytes that decode to no characters at
    // all.
    if (decoded->empty()) return std::string("il est vide");
    const CProfileStore store = CProfileStore::Parse(bytes);
    // A missing section and an empty one look the same here. Testing this first tells the reader
    // that the file is of another sort, instead of naming the first absent key.
    if (store.Entries(kMachineSection).empty())
        return "ce n'est pas une machine Nuvra (il n'a pas de section [" + std::string(kMachineSection) +
               "])";
    // Walks the table, not the file: the first fault in table order is the one reported, keys the
    // table does not know are ignored, and a key outside the set, such as m_nImagesPerSecond, may
    // be absent.
    for (const SettingKey& key : SettingsTable()) {
        if (!key.inMachineSet) continue;
        std::optional<std::string> text = store.Get(kMachineSection, key.name);
        if (!text) return "la valeur " + QuotedKey(key.name) + " manque";
        if (std::optional<std::string> fault = ValueFault(key, *text)) return fault;
        // The raw text is kept, blanks included, and is moved only after ValueFault has read it.
        // The key's address stays good because the table is a static that is built once.
        values.emplace_back(&key, std::move(*text));
    }
    // Left for last because each text is compared with its number, and by now both numbers are
    // known to be present and readable.
    return TextsFault(values);
}

std::string ReadFault(const FileRead& read) {
    // Callers come here with a status other than Ok. Ok and Unreadable share the general message
    // after the switch.
    switch (read.status) {
    case FileReadStatus::Ok: break;
    case FileReadStatus::Missing: return "il n'existe pas";
    case FileReadStatus::Denied: return "sa lecture n'est pas permise";
    case FileReadStatus::NotRegular: return "ce n'est pas un fichier ordinaire";
    case FileReadStatus::TooLarge:
        return "il est bien trop grand (" + SizeText(read.size) +
               ") pour une machine, qui tient en quelques kilo-octets";
    case FileReadStatus::Unreadable: break;
    }
    return "il n'a pas pu être lu";
}

MachineFileResult Refused(const std::string& path, const std::string& fault) {
    return {false, ImportRefusal(path, fault)};
}

// Builds the store from each key's stored text, in table order, so reals are already rounded to
// six decimals in it.
CProfileStore MachineStore(const CNuvraMachine& m) {
    CProfileStore store;
    for (const SettingKey& key : SettingsTable())
        if (key.inMachineSet) store.Set(kMachineSection, key.name, key.stored(m));
    return store;
}

// On failure Save leaves its reason in why, which goes into the middle of the message.
MachineFileResult Saved(const CProfileStore& store, const std::string& path) {
    std::string why;
    if (!store.Save(path, {}, &why))
        return {false, "Le fichier " + Quoted(FileName(path)) + " n'a pas pu être écrit" NBSP ": " + why +
                           NBSP "; un fichier de ce nom, s'il existait, est resté tel quel."};
    return {true, {}};
}

}  // namespace

std::string MachineFileText(const CNuvraMachine& m) { return MachineStore(m).Serialize(); }

MachineFileResult ExportMachineFile(const CNuvraMachine& m, const std::string& path) {
    const std::string name = FileName(path);
    const CProfileStore store = MachineStore(m);
    Values values;
    // The set goes through the import's own checks in its written form. A kind of 7, an infinite
    // coefficient or a strA that does not show m_dA stops the export before the disk is touched. A
    // number like 0.0000001 passes, because it is already written as 0.000000. The values gathered
    // are not used.
    if (std::optional<std::string> fault = TextFault(store.Serialize(), values))
        return {false,
                "La machine ne peut pas être exportée dans " + Quoted(name) + NBSP ": " + *fault + "."};
    return Saved(store, path);
}

// The fault is set between a colon and a full stop, so it must start in lower case and end without
// punctuation.
std::string ImportRefusal(const std::string& path, const std::string& fault) {
    return "Le fichier " + Quoted(FileName(path)) + " ne peut pas être importé" NBSP ": " + fault +
           ".\nLa machine n'a pas été modifiée.";
}

MachineFileResult ApplyMachineText(CNuvraMachine& m, const std::string& bytes, const std::string& path) {
    Values values;
    if (std::optional<std::string> fault = TextFault(bytes, values)) return Refused(path, *fault);
    // Nothing is taken until TextFault has gone through the whole set. Taking each value as it is
    // checked would leave a half-changed machine when a later one is refused.
    for (const auto& [key, text] : values) key->take(m, text);
    return {true, {}};
}

MachineFileResult ImportMachineFile(CNuvraMachine& m, const std::string& path) {
    const FileRead read = ReadSmallFile(path, kMaxMachineFileBytes);
    // An empty file that reads well passes this test and is refused by TextFault instead.
    if (read.status != FileReadStatus::Ok) return Refused(path, ReadFault(read));
    return ApplyMachineText(m, read.bytes, path);
}

bool TextShowsNumber(const std::string& text, double value) {
    const double read = CNuvraMachine::ReadTypedNumber(text);
    // Either match is enough. A text "0,3333333" shows 0.333333, since both come out as "0.333333"
    // at six decimals; the second comparison accepts numbers that look the same once displayed.
    return FormatReal(read) == FormatReal(value) ||
           CNuvraMachine::FormatValue(read) == CNuvraMachine::FormatValue(value);
}

namespace {

// Does not check the count itself: ChallengeFileText tests it beforehand, and ExportChallengeFile
// runs the result through CountFault.
CProfileStore ChallengeStore(const CNuvraMachine& m, int machines) {
    CProfileStore store = MachineStore(m);
    store.Set(kChallengeSection, kChallengeCountKey, std::to_string(machines));
    return store;
}

// Why the section's count cannot be taken, or nothing with it in *machines.
std::optional<std::string> CountFault(const CProfileStore& store, int* machines) {
    const std::optional<std::string> raw = store.Get(kChallengeSection, kChallengeCountKey);
    if (!raw)
        return "la valeur " + QuotedKey(kChallengeCountKey) + " de la section [" + kChallengeSection +
               "] manque";
    const std::string text = Trimmed(*raw);
    int value = 0;
    // The whole text must be the number, so " 3 " is taken after trimming, but "3.0" or "3
    // machines" is not.
    const auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || res.ec != std::errc() || res.ptr != text.data() + text.size())
        return "la valeur " + QuotedKey(kChallengeCountKey) + " n'est pas un nombre entier (" + Shown(*raw) +
               ")";
    // The message names the limits in words and must follow kMaxChallengeMachines. *machines is
    // written only once the count has passed.
    if (value < 1 || value > kMaxChallengeMachines)
        return "la valeur " + QuotedKey(kChallengeCountKey) + " vaut " + std::to_string(value) +
               NBSP ": un défi compte de 1 à 10 machines";
    *machines = value;
    return std::nullopt;
}

}  // namespace

MachineFileResult ReadChallengeFile(const std::string& path, CNuvraMachine& m, int* machines) {
    *machines = 0;
    const FileRead read = ReadSmallFile(path, kMaxMachineFileBytes);
    if (read.status != FileReadStatus::Ok || read.bytes.empty()) return {true, {}};
    const std::optional<std::string> text = CProfileStore::DecodedText(read.bytes);
    if (!text) return {true, {}};
    const CProfileStore store = CProfileStore::Parse(*text);
    // A section with no entries counts as no challenge, so the message about a missing count is
    // met only when the section holds some other key.
    if (store.Entries(kChallengeSection).empty()) return {true, {}};
    int count = 0;
    // The count is judged before the set is applied; in the other order a bad count would be
    // refused with the machine already changed. The local count keeps *machines at 0 until both
    // have passed.
    if (std::optional<std::string> fault = CountFault(store, &count)) return Refused(path, *fault);
    // The same checks as an import, which changes nothing when it refuses.
    const MachineFileResult result = ApplyMachineText(m, read.bytes, path);
    if (result.ok) *machines = count;
    return result;
}

std::string ChallengeFileText(const CNuvraMachine& m, int machines) {
    // An empty text is the sign of a refused count, so callers must test for it.
    if (machines < 1 || machines > kMaxChallengeMachines) return {};
    return ChallengeStore(m, machines).Serialize();
}

MachineFileResult ExportChallengeFile(const CNuvraMachine& m, const std::string& path, int machines) {
    const std::string name = FileName(path);
    Values values;
    const CProfileStore store = ChallengeStore(m, machines);
    int count = 0;
    std::optional<std::string> fault = TextFault(store.Serialize(), values);
    // A fault in the set is reported ahead of one in the count. A count of 11 is put in the store
    // as "11" and refused here, before Saved is reached.
    if (!fault) fault = CountFault(store, &count);
    if (fault)
        return {false, "Le défi ne peut pas être exporté dans " + Quoted(name) + NBSP ": " + *fault + "."};
    return Saved(store, path);
}

bool IsMachineFileName(const std::string& path) {
    const std::string suffix = std::string(".") + kMachineFileSuffix;
    // A bare ".nuvra" names no file. This also keeps the indexes below from going under zero,
    // including the one before the suffix in the last line.
    if (path.size() <= suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = path[path.size() - suffix.size() + i];
        // Only the path's letters are lowered, and only A to Z, so kMachineFileSuffix must itself
        // be in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    // "cours/.nuvra" carries the suffix with nothing before it: the character at index 12 - 6 - 1
    // = 5 is the slash, so the answer is no.
    return path[path.size() - suffix.size() - 1] != '/';
}
