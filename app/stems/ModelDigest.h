#pragma once
// The digest a model server may give for the file it sends, and the running
// digest of the bytes received. Read from "Repr-Digest" or "Content-Digest"
// (sha-256=:<base64>:, sha-512=:<base64>:) or the older "Digest"
// (SHA-256=<base64>); the strongest algorithm offered is the one checked.
// Without such a header there is nothing to check.
#include <QByteArray>
#include <QCryptographicHash>
#include <memory>
#include <optional>

namespace pelorin::stems {

class ModelDigest {
 public:
  struct Expected {
    QCryptographicHash::Algorithm algorithm;
    QByteArray digest;  // raw bytes
  };

  // From the answer's header values (empty when absent).
  static std::optional<Expected> fromHeaders(const QByteArray& reprDigest, const QByteArray& contentDigest,
                                             const QByteArray& legacyDigest);

  explicit ModelDigest(std::optional<Expected> expected);
  void add(const QByteArray& bytes);
  bool expected() const { return expected_.has_value(); }
  // True when there is nothing to check or the bytes match.
  bool matches() const;

 private:
  std::optional<Expected> expected_;
  std::unique_ptr<QCryptographicHash> hash_;
};

}  // namespace pelorin::stems
