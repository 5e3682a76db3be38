#pragma once
// The fast kernel: the pixel step as vector arithmetic, several pixels at a
// time, for spans whose source and destination do not meet. It computes the
// colour tables' values (ep1c12_fast_scale, ep1c12_fast_product) instead of
// looking them up. Built with AVX2 it takes 8 pixels a step, with the x86-64
// baseline 4; elsewhere it is the table kernel. Private to the routine
// files, after ep1c12_draw_frame.h.
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace ep1c12_frame {
namespace {

#if defined(__AVX2__) || defined(__SSE2__)

// The handful of vector operations the step needs, on 32-bit pixels or on
// their 16-bit halves.
namespace simd {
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
EP1C12_INLINE vec shl32(vec a, int n) { return _mm256_slli_epi32(a, n); }
EP1C12_INLINE vec shl16(vec a, int n) { return _mm256_slli_epi16(a, n); }
EP1C12_INLINE vec shr16(vec a, int n) { return _mm256_srli_epi16(a, n); }
EP1C12_INLINE vec add16(vec a, vec b) { return _mm256_add_epi16(a, b); }
EP1C12_INLINE vec sub16(vec a, vec b) { return _mm256_sub_epi16(a, b); }
EP1C12_INLINE vec min16(vec a, vec b) { return _mm256_min_epi16(a, b); }
EP1C12_INLINE vec mullo16(vec a, vec b) { return _mm256_mullo_epi16(a, b); }
EP1C12_INLINE vec mulhi16(vec a, vec b) { return _mm256_mulhi_epu16(a, b); }
// The opaque flag (bit 29) moved to bit 31, where a float blend looks.
EP1C12_INLINE vec opaque_mask(vec p) { return _mm256_slli_epi32(p, 2); }
EP1C12_INLINE vec choose(vec mask, vec yes, vec no) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(no), _mm256_castsi256_ps(yes), _mm256_castsi256_ps(mask)));
}
EP1C12_INLINE bool any_opaque(vec p) { return !_mm256_testz_si256(p, splat(EP1C12_OPAQUE)); }
// The greens (x8 form) of two vectors of pixels in one: the first's in the
// low, the second's in the high halves.
EP1C12_INLINE vec greens8(vec p0, vec p1) {
    return v_and(_mm256_blend_epi16(shr32(p0, 8), shl32(p1, 8), 0xAA), splat(0x00F800F8u));
}
// The same greens as values.
EP1C12_INLINE vec greens(vec p0, vec p1) {
    return v_and(_mm256_blend_epi16(shr32(p0, 11), shl32(p1, 5), 0xAA), splat(0x001F001Fu));
}
// The low halves of a, the high halves of b.
EP1C12_INLINE vec halves(vec a, vec b) { return _mm256_blend_epi16(a, b, 0xAA); }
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
EP1C12_INLINE vec shl32(vec a, int n) { return _mm_slli_epi32(a, n); }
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
EP1C12_INLINE bool any_opaque(vec p) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(p, 2))) != 0; }
EP1C12_INLINE vec greens8(vec p0, vec p1) {
    return v_or(v_and(shr32(p0, 8), splat(0x000000F8u)), v_and(shl32(p1, 8), splat(0x00F80000u)));
}
EP1C12_INLINE vec greens(vec p0, vec p1) {
    return v_or(v_and(shr32(p0, 11), splat(0x0000001Fu)), v_and(shl32(p1, 5), splat(0x001F0000u)));
}
EP1C12_INLINE vec halves(vec a, vec b) {
    return v_or(v_and(a, splat(0x0000FFFFu)), v_and(b, splat(0xFFFF0000u)));
}
#endif
}  // namespace simd

// The pixel step on vectors, in the terms of ep1c12_fast_scale and
// ep1c12_fast_product.
namespace fast {
using namespace simd;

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

// floor(a * b / 31) lane by lane, a and b 0-31: a * b fits 16 bits, so the
// low half of the product is the whole of it.
EP1C12_INLINE vec product(vec a, vec b) { return mulhi16(mullo16(a, b), splat(ep1c12_fast_product_factor * 0x10001u)); }
EP1C12_INLINE vec complement(vec a) { return sub16(splat(0x001F001Fu), a); }

// The term of mode M for channel values x (x8 form x8) of source s over
// destination d; `factor` is the alpha's.
template <int M>
EP1C12_INLINE vec term(vec x, vec x8, vec s, vec d, vec factor) {
    constexpr ep1c12_blend::term t = ep1c12_blend::term_of(M);
    if constexpr (t.by == ep1c12_blend::weight::one) {
        return x;
    } else if constexpr (t.by == ep1c12_blend::weight::alpha) {
        return mulhi16(x8, factor);
    } else {
        const vec w = t.by == ep1c12_blend::weight::source ? s : d;
        return product(x, t.inverted ? complement(w) : w);
    }
}

// Channel values back into pixel places.
EP1C12_INLINE vec pixel_of(vec rb, vec g) { return v_or(shl16(rb, 3), shl16(g, 11)); }

// The factors of one call, as lane constants.
struct factors {
    vec s, d, tint_rb, tint_g, tint_gg;
};

// A channel vector (x8 form) tinted: its values and x8 form again.
EP1C12_INLINE void tint_channels(vec &c, vec &c8, vec factor) {
    c = min16(mulhi16(c8, factor), splat(0x001F001Fu));
    c8 = shl16(c, 3);
}

// The written channel values of one channel vector.
template <int S, int D>
EP1C12_INLINE vec blended(vec s, vec s8, vec d, vec d8, const factors &f) {
    return min16(add16(term<S>(s, s8, s, d, f.s), term<D>(d, d8, s, d, f.d)), splat(0x001F001Fu));
}

EP1C12_INLINE vec flag_of(bool trans, vec p) {
    return trans ? splat(EP1C12_OPAQUE) : v_and(p, splat(EP1C12_OPAQUE));
}

template <kind K, bool Trans, int S, int D>
EP1C12_INLINE vec step(vec p, vec q, const factors &f) {
    channels s = channels_of(p);
    if constexpr (K == kind::tint_copy || K == kind::tinted) {
        tint_channels(s.rb, s.rb8, f.tint_rb);
        tint_channels(s.g, s.g8, f.tint_g);
    }
    if constexpr (K == kind::tint_copy) {
        (void)q;
        return v_or(pixel_of(s.rb, s.g), flag_of(Trans, p));
    } else {
        const channels d = channels_of(q);
        return v_or(pixel_of(blended<S, D>(s.rb, s.rb8, d.rb, d.rb8, f), blended<S, D>(s.g, s.g8, d.g, d.g8, f)),
                    flag_of(Trans, p));
    }
}

// Two vectors of pixels at once, the greens of both in one vector (the first's
// in the low, the second's in the high halves): three channel vectors to
// blend instead of four.
template <kind K, bool Trans, int S, int D>
EP1C12_INLINE void step2(vec p0, vec q0, vec p1, vec q1, const factors &f, vec &out0, vec &out1) {
    channels s0 = channels_of(p0), s1 = channels_of(p1);
    // The x8 form where a mode or the tint scales the channel by a factor;
    // else the values straight from the pixels, one operation fewer.
    constexpr bool tinted = K == kind::tint_copy || K == kind::tinted;
    constexpr bool source_x8 = tinted || ep1c12_blend::mode_uses_alpha(S), dest_x8 = ep1c12_blend::mode_uses_alpha(D);
    vec sg8 = source_x8 ? greens8(p0, p1) : vec{}, sg = source_x8 ? shr16(sg8, 3) : greens(p0, p1);
    vec og;
    if constexpr (tinted) {
        tint_channels(s0.rb, s0.rb8, f.tint_rb);
        tint_channels(s1.rb, s1.rb8, f.tint_rb);
        tint_channels(sg, sg8, f.tint_gg);
    }
    if constexpr (K == kind::tint_copy) {
        (void)q0;
        (void)q1;
        og = sg;
    } else {
        const channels d0 = channels_of(q0), d1 = channels_of(q1);
        const vec dg8 = dest_x8 ? greens8(q0, q1) : vec{}, dg = dest_x8 ? shr16(dg8, 3) : greens(q0, q1);
        s0.rb = blended<S, D>(s0.rb, s0.rb8, d0.rb, d0.rb8, f);
        s1.rb = blended<S, D>(s1.rb, s1.rb8, d1.rb, d1.rb8, f);
        og = blended<S, D>(sg, sg8, dg, dg8, f);
    }
    // Both greens moved to bits 11-15 of their halves; the first vector's
    // flag, in the high half, joins its green in one step.
    const vec g11 = shl16(og, 11);
    out0 = v_or(shl16(s0.rb, 3), halves(g11, flag_of(Trans, p0)));
    out1 = v_or(v_or(shl16(s1.rb, 3), shr32(g11, 16)), flag_of(Trans, p1));
}

}  // namespace fast

struct fast_kernel {
    template <bool FlipX, kind K, bool Trans, int S, int D>
    static EP1C12_INLINE void apart(const uint32_t *__restrict s, uint32_t *__restrict d, int32_t n,
                                    const step_ctx &c) {
        if constexpr (K == kind::raw) {
            span_apart<FlipX, K, Trans, S, D>(s, d, n, c);
        } else {
            using namespace simd;
            fast::factors f{};
            if constexpr (K == kind::plain || K == kind::tinted) {
                f.s = splat(uint32_t(c.s_factor) * 0x10001u);
                f.d = splat(uint32_t(c.d_factor) * 0x10001u);
            }
            if constexpr (K == kind::tint_copy || K == kind::tinted) {
                f.tint_rb = splat(uint32_t(c.tint_factor[2]) << 16 | c.tint_factor[0]);
                f.tint_g = splat(c.tint_factor[1]);
                f.tint_gg = splat(uint32_t(c.tint_factor[1]) * 0x10001u);
            }
            // Source pixels i to i + lanes - 1, in destination order.
            const auto source = [s](int32_t i) {
                return FlipX ? reversed(load(s - i - (lanes - 1))) : load(s + i);
            };
            // A copy without transparency never reads its destination.
            constexpr bool reads_dest = !(K == kind::tint_copy && !Trans);
            int32_t i = 0;
            for (; i + 2 * lanes <= n; i += 2 * lanes) {
                const vec p0 = source(i), p1 = source(i + lanes);
                // A run of transparent pixels leaves its destination as it is.
                if constexpr (Trans) {
                    if (!any_opaque(v_or(p0, p1)))
                        continue;
                }
                const vec q0 = reads_dest ? load(d + i) : p0, q1 = reads_dest ? load(d + i + lanes) : p1;
                vec out0, out1;
                fast::step2<K, Trans, S, D>(p0, q0, p1, q1, f, out0, out1);
                if constexpr (Trans) {
                    out0 = choose(opaque_mask(p0), out0, q0);
                    out1 = choose(opaque_mask(p1), out1, q1);
                }
                store(d + i, out0);
                store(d + i + lanes, out1);
            }
            if (i + lanes <= n) {
                const vec p = source(i);
                const vec q = reads_dest ? load(d + i) : p;
                vec out = fast::step<K, Trans, S, D>(p, q, f);
                if constexpr (Trans)
                    out = choose(opaque_mask(p), out, q);
                store(d + i, out);
                i += lanes;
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
