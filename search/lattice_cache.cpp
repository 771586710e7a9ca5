// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/lattice_cache.h"

#include <algorithm>

namespace zantroc {

namespace {

// The first table: 1024 slots (8 KiB).
constexpr int First_shift = 64 - 10;

// Rounds up without adding to size first, so a size near the top of the range cannot overflow: 64
// numbers take 1 word, 65 take 2.
std::uint64_t Dense_words(std::uint64_t size) { return size / 64 + (size % 64 != 0); }

constexpr std::uint64_t Mark_bit = std::uint64_t{1} << 63;

}  // namespace

// Up to 65536 numbers fit in 1024 words, so such a set holds bits from the start and never hashes.
Number_set::Number_set(std::uint64_t size) : size_(size), shift_(First_shift) {
    const std::uint64_t table = std::uint64_t{1} << (64 - shift_);
    dense_ = Dense_words(size_) <= table;
    words_.assign(dense_ ? Dense_words(size_) : table, 0);
}

std::size_t Number_set::Slot(std::uint64_t v) const {
    // The product wraps modulo 2^64 and the shift keeps its top bits, so the result is below the
    // table's size: a shift of 54 leaves 0 to 1023.
    return static_cast<std::size_t>(((v + 1) * 0x9E3779B97F4A7C15ULL) >> shift_);
}

std::size_t Number_set::Find_slot(std::uint64_t v) const {
    // Works as a wrap-around only because the table's size is a power of two; the probe ends
    // because half the slots at least are empty.
    const std::size_t mask = words_.size() - 1;
    std::size_t k = Slot(v);
    while (words_[k] != 0 && (words_[k] & ~Mark_bit) != v + 1) k = (k + 1) & mask;
    return k;
}

bool Number_set::Contains(std::uint64_t v) const {
    if (dense_) return (words_[v / 64] >> (v % 64)) & 1;
    return words_[Find_slot(v)] != 0;
}

void Number_set::Mark(std::uint64_t v) {
    if (dense_) {
        if (marks_.empty()) marks_.assign(words_.size(), 0);
        marks_[v / 64] |= std::uint64_t{1} << (v % 64);
        return;
    }
    // For a number not held this is an empty slot, and a mark there would make it look taken.
    if (std::uint64_t& w = words_[Find_slot(v)]; w != 0) w |= Mark_bit;
}

bool Number_set::Marked(std::uint64_t v) const {
    if (dense_) return !marks_.empty() && ((marks_[v / 64] >> (v % 64)) & 1) && Contains(v);
    return (words_[Find_slot(v)] & Mark_bit) != 0;
}

bool Number_set::Insert(std::uint64_t v) {
    if (dense_) {
        std::uint64_t& w = words_[v / 64];
        const std::uint64_t bit = std::uint64_t{1} << (v % 64);
        if (w & bit) return false;
        w |= bit;
        ++count_;
        return true;
    }
    if (Contains(v)) return false;
    // Grows before the table would pass half full: with 1024 slots, at the 513th number.
    if (2 * (count_ + 1) > words_.size()) {
        Grow();
        // The words may be bits now, where a slot must not be written.
        if (dense_) return Insert(v);
    }
    words_[Find_slot(v)] = v + 1;
    ++count_;
    return true;
}

// Twice the slots, or the bits once they take no more room than the slots.
void Number_set::Grow() {
    std::vector<std::uint64_t> old;
    old.swap(words_);
    // Each Insert below counts its number again.
    count_ = 0;
    // With 1024 slots, a set of 131072 numbers (2048 words) turns to bits here; a larger one
    // doubles its table first.
    if (Dense_words(size_) <= 2 * old.size()) {
        dense_ = true;
        words_.assign(Dense_words(size_), 0);
    } else {
        // Must change with the table's size and before the numbers go back in, as Slot depends on
        // it.
        --shift_;
        words_.assign(2 * old.size(), 0);
    }
    for (std::uint64_t w : old)
        if (w != 0) {
            const std::uint64_t v = (w & ~Mark_bit) - 1;
            Insert(v);
            // Comes after Insert, since Mark ignores a number the table does not hold.
            if (w & Mark_bit) Mark(v);
        }
}

Lattice_cache::Lattice_cache(const std::vector<Lattice_box>& boxes)
    : boxes_(boxes), evaluated_([&] {
          std::uint64_t n = 0;
          for (const Lattice_box& b : boxes) n += b.Size();
          return n;
      }()) {
    std::uint64_t n = 0;
    for (const Lattice_box& b : boxes_) {
        // An empty box shares its number with the box after it: sizes 10, 0, 5 give 0, 10, 10.
        first_.push_back(n);
        n += b.Size();
    }
}

// Mixed-radix digits, the last coordinate fastest: over two lengths 3 and 5, offsets 2 and 4 give
// 2 * 5 + 4 = 14. A point outside its box could take another's number.
std::uint64_t Lattice_cache::Number(const Lattice_point& p) const {
    const Lattice_box& b = boxes_[p.box];
    std::uint64_t v = 0;
    for (int d = 0; d < Lattice_dimensions; ++d)
        v = v * static_cast<std::uint64_t>(b.hi[d] - b.lo[d] + 1) + static_cast<std::uint64_t>(p.x[d] - b.lo[d]);
    return first_[p.box] + v;
}

Lattice_point Lattice_cache::Point(std::uint64_t v) const {
    // The last box that starts at or before v and is not empty.
    int c = static_cast<int>(std::upper_bound(first_.begin(), first_.end(), v) - first_.begin()) - 1;
    while (boxes_[c].Size() == 0) --c;
    const Lattice_box& b = boxes_[c];
    v -= first_[c];
    Lattice_point p{c, {}};
    // Undoes Number from the last digit: 14 % 5 = 4, then 14 / 5 = 2.
    for (int d = Lattice_dimensions - 1; d >= 0; --d) {
        const std::uint64_t length = static_cast<std::uint64_t>(b.hi[d] - b.lo[d] + 1);
        p.x[d] = b.lo[d] + static_cast<int>(v % length);
        v /= length;
    }
    return p;
}

bool Lattice_cache::Insert(const Lattice_point& p) { return evaluated_.Insert(Number(p)); }

// Insert must come first, or the table drops the mark and Find reports the point as not evaluated.
void Lattice_cache::Keep(const Lattice_point& p, const Lattice_score& s) {
    if (s.counts) counted_.emplace(Number(p), s.objective);
    else if (s.over_limit) evaluated_.Mark(Number(p));
}

std::optional<Lattice_score> Lattice_cache::Find(const Lattice_point& p) const {
    const std::uint64_t v = Number(p);
    if (!evaluated_.Contains(v)) return std::nullopt;
    const auto it = counted_.find(v);
    // A point inserted but not yet given its score also reads as not counting.
    if (it == counted_.end()) return Lattice_score{false, 0, evaluated_.Marked(v)};
    return Lattice_score{true, it->second};
}

std::vector<std::pair<Lattice_point, Lattice_score>> Lattice_cache::Counted() const {
    std::vector<std::pair<Lattice_point, Lattice_score>> all;
    all.reserve(counted_.size());
    for (const auto& [v, objective] : counted_) all.emplace_back(Point(v), Lattice_score{true, objective});
    return all;
}

}  // namespace zantroc
