/*
 * Picks one expected digest from the response headers, then hashes the received bytes and
 * compares. The result of fromHeaders() goes to the constructor, add() takes the blocks in the
 * order they arrive, and matches() is asked after the last one. A header that is absent, malformed
 * or of an unknown algorithm yields no expectation, and matches() is then true.
 */
#include "ModelDigest.h"

#include <QList>

namespace pelorin::stems {

namespace {

struct Offer {
  QCryptographicHash::Algorithm algorithm;
  int strength;
};

std::optional<Offer> offerFor(const QByteArray& name) {
  const QByteArray lower = name.trimmed().toLower();
  if (lower == "sha-512") return Offer{QCryptographicHash::Sha512, 2};
  if (lower == "sha-256") return Offer{QCryptographicHash::Sha256, 1};
  return std::nullopt;
}

// "alg=value, alg=value": the strongest known algorithm with a well-formed
// value of the right length. `structured`: values are :base64: byte sequences.
std::optional<ModelDigest::Expected> strongest(const QByteArray& header, bool structured) {
  std::optional<ModelDigest::Expected> best;
  int bestStrength = 0;
  for (const QByteArray& member : header.split(',')) {
    // The first "=" separates name and value; later ones may be base64 padding.
    const qsizetype equals = member.indexOf('=');
    if (equals < 0) continue;
    const auto offer = offerFor(member.left(equals));
    // On equal strength the first usable value stays. bestStrength rises only after a value has
    // decoded, so a malformed sha-512 does not displace a good sha-256.
    if (!offer || offer->strength <= bestStrength) continue;
    QByteArray value = member.mid(equals + 1).trimmed();
    if (structured) {
      // A lone ":" both starts and ends with a colon, hence the size check.
      if (value.size() < 2 || !value.startsWith(':') || !value.endsWith(':')) continue;
      value = value.mid(1, value.size() - 2);
    }
    const auto decoded = QByteArray::fromBase64Encoding(value, QByteArray::AbortOnBase64DecodingErrors);
    // SHA-256 needs 32 decoded bytes, SHA-512 needs 64.
    if (!decoded || decoded.decoded.size() != QCryptographicHash::hashLength(offer->algorithm)) continue;
    best = ModelDigest::Expected{offer->algorithm, decoded.decoded};
    bestStrength = offer->strength;
  }
  return best;
}

}  // namespace

std::optional<ModelDigest::Expected> ModelDigest::fromHeaders(const QByteArray& reprDigest,
                                                              const QByteArray& contentDigest,
                                                              const QByteArray& legacyDigest) {
  // Header order outranks strength: a usable sha-256 here wins over a sha-512 in a later header.
  if (auto found = strongest(reprDigest, true)) return found;
  if (auto found = strongest(contentDigest, true)) return found;
  return strongest(legacyDigest, false);
}

ModelDigest::ModelDigest(std::optional<Expected> expected) : expected_(std::move(expected)) {
  if (expected_) hash_ = std::make_unique<QCryptographicHash>(expected_->algorithm);
}

void ModelDigest::add(const QByteArray& bytes) {
  if (hash_) hash_->addData(bytes);
}

bool ModelDigest::matches() const { return !expected_ || hash_->result() == expected_->digest; }

}  // namespace pelorin::stems
