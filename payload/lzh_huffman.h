#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "payload/lzh_constants.h"

namespace tavo::lzh {

// The adaptive Huffman code over the 314 symbols (bytes 0..255, match lengths 3..60 as
// 253 + length). Nodes 0..626 stay in non-decreasing order of frequency; son[n] >= T marks a
// leaf holding symbol son[n] - T, else the children of n are son[n] (bit 0) and son[n] + 1
// (bit 1). Every coded symbol raises its frequencies; when the root reaches 0x8000 the tree
// is rebuilt with halved counts. Encoder and decoder make the same changes at the same
// symbol, which is what keeps them in step.
class Huffman {
  public:
    void Start();
    void Update(int symbol);

    // The code of a symbol, root side first, right-aligned in code; returns its length.
    // Codes can be longer than 16 bits on skewed input, so 32 bits are kept.
    int CodeOf(int symbol, std::uint32_t& code) const;

    // Walks from the root by the bits of in (anything with int GetBit()).
    template <class BitSource>
    int Decode(BitSource& in) const {
        int c = son_[kR];
        while (c < kT) c = son_[c + in.GetBit()];
        return c - kT;
    }

    // Decode, then Update, on a window of bits (left-aligned, at least kMaxCodeLength of
    // them); used tells how many the code took. The walk takes two levels a step through
    // grandchild_, and the nodes it passes are counted on the way back up without following
    // the parent links, until one of them changes place.
    int DecodeCounted(std::uint64_t window, unsigned& used) {
        std::array<std::uint16_t, kPathSize> path;
        std::size_t depth = 0;
        // Unsigned and pointer-wide: the walk is a chain of loads with no widening between them.
        std::size_t c = son_[kR];
        for (;;) {
            const std::size_t two = window >> 62;
            const std::size_t node = c + (two >> 1);
            const std::size_t child = son_[node];
            const std::size_t grandchild = grandchild_[2 * c + two];
            path[depth % kPathSize] = static_cast<std::uint16_t>(node);
            if (child >= kT) {
                c = child;
                depth += 1;
                break;
            }
            path[(depth + 1) % kPathSize] = static_cast<std::uint16_t>(child + (two & 1));
            c = grandchild;
            depth += 2;
            window <<= 2;
            if (c >= kT) break;
        }
        // Never more than the window holds, whatever the tree: the reader's cursor stays in bounds.
        used = static_cast<unsigned>(std::min<std::size_t>(depth, 64));
        const int symbol = static_cast<int>(c) - kT;
        if (freq_[kR] == kMaxFreq) {
            Update(symbol);
            return symbol;
        }
        for (std::size_t i = depth; i-- > 0;) {
            const std::size_t node = path[i];
            const unsigned k = ++freq_[node];
            if (k > freq_[node + 1]) {
                Climb(prnt_[Promote(node, k)]);
                return symbol;
            }
        }
        ++freq_[kR];  // the root never moves
        return symbol;
    }

    // A tree whose root counts less than kMaxFreq is a Huffman tree of at most 22 levels: a
    // deeper one needs counts of a Fibonacci number above 0x8000 at its root.
    static constexpr unsigned kMaxCodeLength = 22;

    // Sum of all symbol counts (the root's frequency).
    unsigned RootCount() const { return freq_[kR]; }

  private:
    static constexpr std::size_t kPathSize = 32;        // a power of two above kMaxCodeLength
    static constexpr std::size_t kSpare = kT + kNChar;  // prnt_ slot that takes unused writes

    void Rebuild();
    // Counts node c and everything above it.
    void Climb(std::size_t c);
    // Moves node c, just raised to count k, behind the last node still lighter; its new place.
    std::size_t Promote(std::size_t c, unsigned k);
    // grandchild_ for the children of node n, and for all nodes.
    void NoteGrandchildren(std::size_t n);
    void NoteAllGrandchildren();

    std::array<std::uint16_t, kT + 1> freq_{};  // freq_[kT] is a sentinel 0xFFFF
    std::array<std::uint16_t, kT> son_{};
    std::array<std::uint16_t, kT + kNChar + 1> prnt_{};  // prnt_[kT + s]: the leaf of symbol s
    // grandchild_[2 * n + b] = son_[son_[n] + b] while son_[n] is an inner node: where a walk
    // that reaches node n goes after one more level.
    std::array<std::uint16_t, 2 * kT> grandchild_{};
};

// Inline: the decoder's hottest steps.
inline void Huffman::Climb(std::size_t c) {
    do {
        const unsigned k = ++freq_[c];
        if (k > freq_[c + 1]) c = Promote(c, k);
        c = prnt_[c];
    } while (c != 0);
}

inline std::size_t Huffman::Promote(std::size_t c, unsigned k) {
    // Move c behind the last node that is still lighter, keeping the order.
    std::size_t l = c + 1;
    while (k > freq_[l + 1]) ++l;
    freq_[c] = freq_[l];
    freq_[l] = static_cast<std::uint16_t>(k);

    // The subtrees of c and l change places. A leaf has no second child: its write goes to
    // the spare slot, which spares a branch that no predictor gets right.
    const std::size_t i = son_[c];
    const std::size_t j = son_[l];
    prnt_[i] = static_cast<std::uint16_t>(l);
    prnt_[i < kT ? i + 1 : kSpare] = static_cast<std::uint16_t>(l);
    prnt_[j] = static_cast<std::uint16_t>(c);
    prnt_[j < kT ? j + 1 : kSpare] = static_cast<std::uint16_t>(c);
    son_[l] = static_cast<std::uint16_t>(i);
    son_[c] = static_cast<std::uint16_t>(j);

    // The steps that lead out of c and l, and the ones that lead into them from their parents.
    NoteGrandchildren(c);
    NoteGrandchildren(l);
    grandchild_[2 * prnt_[c] + (c & 1)] = static_cast<std::uint16_t>(j);
    grandchild_[2 * prnt_[l] + (l & 1)] = static_cast<std::uint16_t>(i);
    return l;
}

inline void Huffman::NoteGrandchildren(std::size_t n) {
    // Below a leaf nothing is walked; its entries are filled from node 0 only to stay branch-free.
    const std::size_t s = son_[n] < kT ? son_[n] : 0;
    grandchild_[2 * n] = son_[s];
    grandchild_[2 * n + 1] = son_[s + 1];
}

}  // namespace tavo::lzh
