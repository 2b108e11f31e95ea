// SPDX-License-Identifier: GPL-3.0-or-later
// Big-integer arithmetic beside GMP on the same operands: multiply (N x N digits),
// divMod (2N digits by N) and gcd (N and N digits). Each pair of benchmarks shares
// a size argument so scripts/bench_ratio.sh can print our time over GMP's.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bigmath/big_int.h"

namespace {

using veltrano::BigInt;

// Enough operand sets that the branch predictor cannot learn them.
constexpr std::size_t kSets = 128;

std::string randomDigits(std::mt19937_64& rng, int digits) {
    std::uniform_int_distribution<int> first(1, 9);
    std::uniform_int_distribution<int> rest(0, 9);
    std::string s;
    s.reserve(static_cast<std::size_t>(digits));
    s.push_back(static_cast<char>('0' + first(rng)));
    for (int i = 1; i < digits; ++i) s.push_back(static_cast<char>('0' + rest(rng)));
    return s;
}

struct GmpValue {
    mpz_t v;
    explicit GmpValue(const std::string& text) { mpz_init_set_str(v, text.c_str(), 10); }
    GmpValue(const GmpValue&) = delete;
    GmpValue& operator=(const GmpValue&) = delete;
    ~GmpValue() { mpz_clear(v); }
};

// Operand sets for one size: a has aDigits digits, b has bDigits, in both representations.
struct Operands {
    std::vector<BigInt> a;
    std::vector<BigInt> b;
    std::vector<std::unique_ptr<GmpValue>> ga;
    std::vector<std::unique_ptr<GmpValue>> gb;

    Operands(int aDigits, int bDigits, unsigned seed) {
        std::mt19937_64 rng(seed);
        for (std::size_t i = 0; i < kSets; ++i) {
            const std::string as = randomDigits(rng, aDigits);
            const std::string bs = randomDigits(rng, bDigits);
            a.push_back(BigInt::fromString(as));
            b.push_back(BigInt::fromString(bs));
            ga.push_back(std::make_unique<GmpValue>(as));
            gb.push_back(std::make_unique<GmpValue>(bs));
        }
    }
};

const Operands& operandsFor(int aDigits, int bDigits) {
    // One cached set per shape, so both sides of a pair see identical numbers.
    static std::vector<std::pair<std::pair<int, int>, std::unique_ptr<Operands>>> cache;
    for (const auto& entry : cache) {
        if (entry.first == std::make_pair(aDigits, bDigits)) return *entry.second;
    }
    cache.emplace_back(std::make_pair(aDigits, bDigits),
                       std::make_unique<Operands>(aDigits, bDigits, static_cast<unsigned>(aDigits * 7919 + bDigits)));
    return *cache.back().second;
}

// Runs one GMP operation r = op(a, b) over the rotating operand sets.
template <class Op>
void runGmp(benchmark::State& state, const Operands& ops, Op op) {
    mpz_t r;
    mpz_t extra;
    mpz_init(r);
    mpz_init(extra);
    std::size_t i = 0;
    for (auto _ : state) {
        op(r, extra, ops.ga[i]->v, ops.gb[i]->v);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(extra);
        i = (i + 1) % kSets;
    }
    mpz_clear(r);
    mpz_clear(extra);
}

template <class Op>
void runVeltrano(benchmark::State& state, const Operands& ops, Op op) {
    std::size_t i = 0;
    for (auto _ : state) {
        op(ops.a[i], ops.b[i]);
        i = (i + 1) % kSets;
    }
}

int digits(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void BM_Multiply_Veltrano(benchmark::State& state) {
    runVeltrano(state, operandsFor(digits(state), digits(state)), [](const BigInt& a, const BigInt& b) {
        BigInt r = a.multiply(b);
        benchmark::DoNotOptimize(r.limbs.data());
    });
}

void BM_Multiply_Gmp(benchmark::State& state) {
    runGmp(state, operandsFor(digits(state), digits(state)),
           [](mpz_ptr r, mpz_ptr, mpz_srcptr a, mpz_srcptr b) { mpz_mul(r, a, b); });
}

void BM_DivMod_Veltrano(benchmark::State& state) {
    BigInt q;
    BigInt r;
    runVeltrano(state, operandsFor(2 * digits(state), digits(state)), [&](const BigInt& a, const BigInt& b) {
        a.divMod(b, q, r);
        benchmark::DoNotOptimize(q.limbs.data());
        benchmark::DoNotOptimize(r.limbs.data());
    });
}

void BM_DivMod_Gmp(benchmark::State& state) {
    // mpz_tdiv_qr truncates toward zero like divMod.
    runGmp(state, operandsFor(2 * digits(state), digits(state)),
           [](mpz_ptr q, mpz_ptr r, mpz_srcptr a, mpz_srcptr b) { mpz_tdiv_qr(q, r, a, b); });
}

void BM_Gcd_Veltrano(benchmark::State& state) {
    runVeltrano(state, operandsFor(digits(state), digits(state)), [](const BigInt& a, const BigInt& b) {
        BigInt g = BigInt::gcd(a, b);
        benchmark::DoNotOptimize(g.limbs.data());
    });
}

void BM_Gcd_Gmp(benchmark::State& state) {
    runGmp(state, operandsFor(digits(state), digits(state)),
           [](mpz_ptr g, mpz_ptr, mpz_srcptr a, mpz_srcptr b) { mpz_gcd(g, a, b); });
}

void digitSizes(benchmark::internal::Benchmark* b) {
    for (int digits : {300, 600, 1100, 2200}) b->Arg(digits);
}

BENCHMARK(BM_Multiply_Veltrano)->Apply(digitSizes);
BENCHMARK(BM_Multiply_Gmp)->Apply(digitSizes);
BENCHMARK(BM_DivMod_Veltrano)->Apply(digitSizes);
BENCHMARK(BM_DivMod_Gmp)->Apply(digitSizes);
BENCHMARK(BM_Gcd_Veltrano)->Apply(digitSizes);
BENCHMARK(BM_Gcd_Gmp)->Apply(digitSizes);

}  // namespace

BENCHMARK_MAIN();
