#pragma once
// The fast kernel: the pixel step as vector arithmetic, several pixels at a
// time, for spans whose source and destination do not meet. It computes the
// colour tables' values (ep1c12_fast_scale, ep1c12_fast_product) instead of
// looking them up. Built with AVX2 it takes 8 pixels a step, with the x86-64
// baseline 4; elsewhere it is the reference kernel. Private to the routine
// files, after ep1c12_draw_frame.h.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ep1c12_frame {
namespace {

#if defined(__AVX2__) || defined(__SSE2__)

// The handful of vector operations the step needs, on 32-bit pixels or on
// their 16-bit halves.
#if defined(__AVX2__)
using vec = __m256i;
constexpr int32_t lanes = 8;
EP1C12_INLINE vec load(const uint32_t *p) { return _mm256_loadu_si256(reinterpret_cast<const vec *>(p)); }
EP1C12_INLINE void store(uint32_t *p, vec v) { _mm256_storeu_si256(reinterpret_cast<vec *>(p), v); }
EP1C12_INLINE vec reversed(vec v) { return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0)); }
EP1C12_INLINE vec splat(uint32_t x) { return _mm256_set1_epi32(int(x)); }
EP1C12_INLINE vec v_and(vec a, vec b) { return _mm256_and_si256(a, b); }
EP1C12_INLINE vec v_or(vec a, vec b) { return _mm256_or_si256(a, b); }
EP1C12_INLINE vec shr32(vec a, int n) { return _mm256_srli_epi32(a, n); }
EP1C12_INLINE vec shl16(vec a, int n) { return _mm256_slli_epi16(a, n); }
EP1C12_INLINE vec shr16(vec a, int n) { return _mm256_srli_epi16(a, n); }
EP1C12_INLINE vec add16(vec a, vec b) { return _mm256_add_epi16(a, b); }
EP1C12_INLINE vec sub16(vec a, vec b) { return _mm256_sub_epi16(a, b); }
EP1C12_INLINE vec min16(vec a, vec b) { return _mm256_min_epi16(a, b); }
EP1C12_INLINE vec mullo16(vec a, vec b) { return _mm256_mullo_epi16(a, b); }
EP1C12_INLINE vec mulhi16(vec a, vec b) { return _mm256_mulhi_epu16(a, b); }
EP1C12_INLINE vec opaque_mask(vec p) { return _mm256_cmpeq_epi32(v_and(p, splat(EP1C12_OPAQUE)), splat(EP1C12_OPAQUE)); }
EP1C12_INLINE vec choose(vec mask, vec yes, vec no) { return _mm256_blendv_epi8(no, yes, mask); }
#else
using vec = __m128i;
constexpr int32_t lanes = 4;
EP1C12_INLINE vec load(const uint32_t *p) { return _mm_loadu_si128(reinterpret_cast<const vec *>(p)); }
EP1C12_INLINE void store(uint32_t *p, vec v) { _mm_storeu_si128(reinterpret_cast<vec *>(p), v); }
EP1C12_INLINE vec reversed(vec v) { return _mm_shuffle_epi32(v, 0x1B); }
EP1C12_INLINE vec splat(uint32_t x) { return _mm_set1_epi32(int(x)); }
EP1C12_INLINE vec v_and(vec a, vec b) { return _mm_and_si128(a, b); }
EP1C12_INLINE vec v_or(vec a, vec b) { return _mm_or_si128(a, b); }
EP1C12_INLINE vec shr32(vec a, int n) { return _mm_srli_epi32(a, n); }
EP1C12_INLINE vec shl16(vec a, int n) { return _mm_slli_epi16(a, n); }
EP1C12_INLINE vec shr16(vec a, int n) { return _mm_srli_epi16(a, n); }
EP1C12_INLINE vec add16(vec a, vec b) { return _mm_add_epi16(a, b); }
EP1C12_INLINE vec sub16(vec a, vec b) { return _mm_sub_epi16(a, b); }
EP1C12_INLINE vec min16(vec a, vec b) { return _mm_min_epi16(a, b); }
EP1C12_INLINE vec mullo16(vec a, vec b) { return _mm_mullo_epi16(a, b); }
EP1C12_INLINE vec mulhi16(vec a, vec b) { return _mm_mulhi_epu16(a, b); }
EP1C12_INLINE vec opaque_mask(vec p) { return _mm_cmpeq_epi32(v_and(p, splat(EP1C12_OPAQUE)), splat(EP1C12_OPAQUE)); }
EP1C12_INLINE vec choose(vec mask, vec yes, vec no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
#endif

// A pixel's channels in two vectors of 16-bit lanes: `rb` holds blue in the
// low and red in the high half of each pixel, `g` green in the low half (the
// high half 0, which every term keeps at 0). Each channel both as its value
// (0-31) and as value * 8 (x8), the form a pixel holds it in.
struct channels {
    vec rb, g, rb8, g8;
};

EP1C12_INLINE channels channels_of(vec p) {
    channels c;
    c.rb8 = v_and(p, splat(0x00F800F8u));
    c.g8 = v_and(shr32(p, 8), splat(0x000000F8u));
    c.rb = shr16(c.rb8, 3);
    c.g = shr16(c.g8, 3);
    return c;
}

// floor(a * b / 31) lane by lane, a and b 0-31.
EP1C12_INLINE vec product(vec a, vec b) { return mulhi16(mullo16(a, b), splat(2115u * 0x10001u)); }
EP1C12_INLINE vec complement(vec a) { return sub16(splat(0x001F001Fu), a); }

// The source term of mode S for channel values s (x8 form s8) over d.
template <int S>
EP1C12_INLINE vec source_term(vec s, vec s8, vec d, vec factor) {
    if constexpr (S == 0 || S == 4)
        return mulhi16(s8, factor);
    else if constexpr (S == 1)
        return product(s, s);
    else if constexpr (S == 2)
        return product(s, d);
    else if constexpr (S == 3)
        return s;
    else if constexpr (S == 5)
        return product(s, complement(s));
    else
        return product(s, complement(d));
}

template <int D>
EP1C12_INLINE vec dest_term(vec s, vec d, vec d8, vec factor) {
    if constexpr (D == 0 || D == 4)
        return mulhi16(d8, factor);
    else if constexpr (D == 1)
        return product(d, s);
    else if constexpr (D == 2)
        return product(d, d);
    else if constexpr (D == 3)
        return d;
    else if constexpr (D == 5)
        return product(d, complement(s));
    else
        return product(d, complement(d));
}

// Channel values back into pixel places.
EP1C12_INLINE vec pixel_of(vec rb, vec g) { return v_or(shl16(rb, 3), shl16(g, 11)); }

// The factors of one call, as lane constants.
struct factors {
    vec s, d, tint_rb, tint_g;
};

template <kind K, bool Trans, int S, int D>
EP1C12_INLINE vec fast_step(vec p, vec q, const factors &f) {
    channels s = channels_of(p);
    if constexpr (K == kind::tint_copy || K == kind::tinted) {
        const vec top = splat(0x001F001Fu);
        s.rb = min16(mulhi16(s.rb8, f.tint_rb), top);
        s.g = min16(mulhi16(s.g8, f.tint_g), top);
        s.rb8 = shl16(s.rb, 3);
        s.g8 = shl16(s.g, 3);
    }
    const vec flag = Trans ? splat(EP1C12_OPAQUE) : v_and(p, splat(EP1C12_OPAQUE));
    if constexpr (K == kind::tint_copy) {
        (void)q;
        return v_or(pixel_of(s.rb, s.g), flag);
    } else {
        const channels d = channels_of(q);
        const vec top = splat(0x001F001Fu);
        const vec rb = min16(add16(source_term<S>(s.rb, s.rb8, d.rb, f.s), dest_term<D>(s.rb, d.rb, d.rb8, f.d)), top);
        const vec g = min16(add16(source_term<S>(s.g, s.g8, d.g, f.s), dest_term<D>(s.g, d.g, d.g8, f.d)), top);
        return v_or(pixel_of(rb, g), flag);
    }
}

struct fast_kernel {
    template <bool FlipX, kind K, bool Trans, int S, int D>
    static EP1C12_INLINE void apart(const uint32_t *__restrict s, uint32_t *__restrict d, int32_t n,
                                    const step_ctx &c) {
        if constexpr (K == kind::raw) {
            span_apart<FlipX, K, Trans, S, D>(s, d, n, c);
        } else {
            factors f{};
            if constexpr (K == kind::plain || K == kind::tinted) {
                f.s = splat(uint32_t(c.s_factor) * 0x10001u);
                f.d = splat(uint32_t(c.d_factor) * 0x10001u);
            }
            if constexpr (K == kind::tint_copy || K == kind::tinted) {
                f.tint_rb = splat(uint32_t(c.tint_factor[2]) << 16 | c.tint_factor[0]);
                f.tint_g = splat(c.tint_factor[1]);
            }
            int32_t i = 0;
            for (; i + lanes <= n; i += lanes) {
                const vec p = FlipX ? reversed(load(s - i - (lanes - 1))) : load(s + i);
                // A copy without transparency never reads its destination.
                const vec q = (K == kind::tint_copy && !Trans) ? p : load(d + i);
                vec out = fast_step<K, Trans, S, D>(p, q, f);
                if constexpr (Trans)
                    out = choose(opaque_mask(p), out, q);
                store(d + i, out);
            }
            if (i < n)
                span<FlipX, K, Trans, S, D>(FlipX ? s - i : s + i, d + i, n - i, c);
        }
    }
};

#else

using fast_kernel = table_kernel;

#endif

}  // namespace
}  // namespace ep1c12_frame
