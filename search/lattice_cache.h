// SPDX-License-Identifier: GPL-3.0-or-later
// What a lattice search keeps of the points it has evaluated: which points
// were evaluated, one number each, and the objectives of those that count.
// A point's number is its place in the lattice's order (box, then
// coordinates), so that a domain of any size fits in 64 bits. The numbers
// are held in a hash table while it is the smaller, and as one bit per point
// of the domain once that is smaller: the memory is about 16 bytes per point
// evaluated and never much more than a bit per point of the domain (two
// once a point over a limit is noted). A point over a limit is a mark on its
// number, a spare bit of its slot (a domain's numbers are below 2^56), not
// an entry of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/lattice_search.h"

namespace zantroc {

// A set of numbers 0 .. size-1.
class Number_set {
public:
    explicit Number_set(std::uint64_t size);

    // Adds v; false when it was there already.
    bool Insert(std::uint64_t v);
    bool Contains(std::uint64_t v) const;
    // Marks v, which the set holds; whether it is marked (false when it
    // is not held).
    void Mark(std::uint64_t v);
    bool Marked(std::uint64_t v) const;
    std::uint64_t Count() const { return count_; }
    std::uint64_t Capacity() const { return size_; }
    // The bytes it holds, and whether they are a bit per number.
    std::size_t Bytes() const { return (words_.size() + marks_.size()) * sizeof(std::uint64_t); }
    bool Dense() const { return dense_; }

private:
    std::size_t Slot(std::uint64_t v) const;
    // The slot that holds v, or the empty one where it would go.
    std::size_t Find_slot(std::uint64_t v) const;
    void Grow();

    std::uint64_t size_;
    std::uint64_t count_ = 0;
    bool dense_ = false;
    // Dense: bit v of the set's words. Otherwise an open-addressed table of
    // v + 1 (0: an empty slot), at most half full, its size a power of two,
    // with Mark_bit for a mark.
    std::vector<std::uint64_t> words_;
    // Dense: the marks, a bit a number, made at the first mark.
    std::vector<std::uint64_t> marks_;
    int shift_ = 0;  // 64 - log2 of the table's size
};

class Lattice_cache {
public:
    explicit Lattice_cache(const std::vector<Lattice_box>& boxes);

    // Notes p as evaluated; false when it already was. Its score follows
    // with Keep.
    bool Insert(const Lattice_point& p);
    // The score of an evaluated point (only one that counts is held).
    void Keep(const Lattice_point& p, const Lattice_score& s);
    // The score of p; none when it has not been evaluated.
    std::optional<Lattice_score> Find(const Lattice_point& p) const;

    std::uint64_t Evaluated() const { return evaluated_.Count(); }
    // The points that count, with their scores, in no particular order.
    std::vector<std::pair<Lattice_point, Lattice_score>> Counted() const;
    const Number_set& Evaluated_set() const { return evaluated_; }

private:
    std::uint64_t Number(const Lattice_point& p) const;
    Lattice_point Point(std::uint64_t v) const;

    std::vector<Lattice_box> boxes_;
    std::vector<std::uint64_t> first_;  // the number of each box's first point
    Number_set evaluated_;  // marked: over a limit
    std::unordered_map<std::uint64_t, double> counted_;
};

}  // namespace zantroc
