// The public-key scheme keeps nothing from whoever holds the public key:
// its decoding is linear in the three secret multipliers modulo the public
// modulus, and every row's secret element is a power of two. Guessing the
// elements of two rows (128 x 128 guesses) leaves three linear equations
// for the multipliers; a third row tells the right guess. This test runs
// that attack on a freshly made key pair, so what the program and the
// README say about the scheme stays true to the code.
#include <QStringList>
#include <algorithm>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include "pubkey/key_pair_generator.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"

using namespace pubkey;

namespace {

std::vector<mpz_class> numbers(const QString& text) {
    std::vector<mpz_class> out;
    for (const QString& field : text.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
        out.emplace_back(field.toStdString(), 10);
    return out;
}

mpz_class mod(const mpz_class& x, const mpz_class& m) {
    mpz_class r = x % m;
    return r < 0 ? r + m : r;
}

bool isSecretElement(const mpz_class& v) { return v > 0 && mpz_popcount(v.get_mpz_t()) == 1 && mpz_sizeinbase(v.get_mpz_t(), 2) <= 128; }

struct Recovered {
    mpz_class B[3];
    std::vector<mpz_class> s;
};

// The secret key from the public key text alone (m, A1..A4, then 128 rows
// of four numbers). False when no guess fits.
bool recoverSecretKey(const QString& publicText, Recovered& out) {
    const std::vector<mpz_class> p = numbers(publicText);
    if (p.size() != 5 + 4 * 128) return false;
    const mpz_class& m = p[0];
    auto E = [&](int row, int k) -> const mpz_class& { return p[5 + 4 * row + k]; };

    // A·B ≡ -A4, E(0)·B ≡ s0 - E(0,4), E(1)·B ≡ s1 - E(1,4) (mod m).
    const mpz_class M[3][3] = {{p[1], p[2], p[3]}, {E(0, 0), E(0, 1), E(0, 2)}, {E(1, 0), E(1, 1), E(1, 2)}};
    mpz_class inv[3][3];
    const mpz_class det = mod(M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) -
                                  M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                                  M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0]),
                              m);
    mpz_class detInv;
    if (mpz_invert(detInv.get_mpz_t(), det.get_mpz_t(), m.get_mpz_t()) == 0) return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Adjugate: the cofactor of (c, r).
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = mod((M[r1][c1] * M[r2][c2] - M[r1][c2] * M[r2][c1]) * detInv, m);
        }
    // B = inv·v0 + 2^a·inv[:,1] + 2^b·inv[:,2], with v0 = (-A4, -E(0,4), -E(1,4)).
    const mpz_class v0[3] = {-p[4], -E(0, 3), -E(1, 3)};
    mpz_class B0[3];
    for (int r = 0; r < 3; ++r) B0[r] = mod(inv[r][0] * v0[0] + inv[r][1] * v0[1] + inv[r][2] * v0[2], m);
    // Row 2 tells the right guess: E(2)·B + E(2,4) must be a power of two.
    auto dot = [&](int row, const mpz_class (&v)[3]) -> mpz_class { return E(row, 0) * v[0] + E(row, 1) * v[1] + E(row, 2) * v[2]; };
    const mpz_class col1[3] = {inv[0][1], inv[1][1], inv[2][1]};
    const mpz_class col2[3] = {inv[0][2], inv[1][2], inv[2][2]};
    const mpz_class base = mod(dot(2, B0) + E(2, 3), m);
    const mpz_class alpha = mod(dot(2, col1), m);
    const mpz_class beta = mod(dot(2, col2), m);
    for (int a = 0; a < 128; ++a) {
        const mpz_class withA = base + alpha * (mpz_class(1) << a);
        for (int b = 0; b < 128; ++b) {
            if (!isSecretElement(mod(withA + beta * (mpz_class(1) << b), m))) continue;
            const mpz_class sa = mpz_class(1) << a, sb = mpz_class(1) << b;
            for (int r = 0; r < 3; ++r) out.B[r] = mod(B0[r] + sa * inv[r][1] + sb * inv[r][2], m);
            out.s.clear();
            for (int row = 0; row < 128; ++row) out.s.push_back(mod(dot(row, out.B) + E(row, 3), m));
            if (std::all_of(out.s.begin(), out.s.end(), isSecretElement)) return true;
        }
    }
    return false;
}

}  // namespace

TEST(PublicKeyAttack, SecretKeyFollowsFromThePublicKey) {
    KeyPairGenerator generator;
    generator.BuildSecretSequence();
    generator.StartStrokes();
    double now = 5000;
    while (!generator.StrokesDone()) {
        generator.KeyDown(48 + generator.strokesUsed() % 40);
        generator.ConsumeStroke(now += 0.21);
    }
    ASSERT_TRUE(generator.ComputeKeys());

    Recovered key;
    ASSERT_TRUE(recoverSecretKey(generator.publicText(), key));

    // The recovered key is the secret key, number for number.
    const std::vector<mpz_class> secret = numbers(generator.secretText());
    ASSERT_EQ(secret.size(), 4u + 128u);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(key.B[r], secret[1 + r]);
    for (int i = 0; i < 128; ++i) EXPECT_EQ(key.s[size_t(i)], secret[4 + size_t(i)]) << i;

    // And it reads what was sent to the key's owner.
    QString recoveredText = QString::fromStdString(secret[0].get_str()) + QLatin1Char('\t');
    for (const mpz_class& b : key.B) recoveredText += QString::fromStdString(b.get_str()) + QLatin1Char('\t');
    for (const mpz_class& s : key.s) recoveredText += QString::fromStdString(s.get_str()) + QLatin1Char('\t');
    QString block;
    int16_t status = -1;
    const QString message = pubkey::TvPress::UnpackKeyText(
        pubkey::TvMain::FindEncodedBlock(pubkey::TvMain::EncodePublicText(generator.publicText(), "pw\tsecret.txt\t"), block, status));
    ASSERT_EQ(status, 0);
    const QString plain = pubkey::TvMain::DecodePublicText(message, recoveredText);
    EXPECT_EQ(plain.left(plain.indexOf(QChar(0))), "pw\tsecret.txt\t");
}
