/*
 * Makes and recognises the names of files written beside a target before they take its place. Such
 * a name is the target's own, a dot and a random suffix. besideSuffix draws the suffix and
 * isBesideName tests for the same form, so the two must change together.
 */
#include "files/regular_file.h"

#include <random>

namespace vesta::files {

namespace {

constexpr std::size_t kSuffixLetters = 6;

bool isSuffixLetter(std::filesystem::path::value_type c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

// Six letters, so a name left behind by a crash is not taken again and a planted one is skipped.
std::filesystem::path::string_type besideSuffix() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device source;
    // sizeof counts the closing NUL: 63 bytes hold 62 letters, and the last index is 61.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
    std::filesystem::path::string_type suffix(1, '.');
    for (std::size_t i = 0; i < kSuffixLetters; ++i)
        suffix.push_back(static_cast<std::filesystem::path::value_type>(kLetters[pick(source)]));
    return suffix;
}

bool isBesideName(const std::filesystem::path& target, const std::filesystem::path& name) {
    const std::filesystem::path::string_type base = target.filename().native();
    const std::filesystem::path::string_type candidate = name.filename().native();
    // The length is compared first, which keeps the look at the dot's place inside the candidate.
    if (candidate.size() != base.size() + 1 + kSuffixLetters ||
        candidate.compare(0, base.size(), base) != 0 || candidate[base.size()] != '.')
        return false;
    for (std::size_t i = base.size() + 1; i < candidate.size(); ++i)
        if (!isSuffixLetter(candidate[i]))
            return false;
    return true;
}

} // namespace vesta::files
