/*
 * Replaces the file dialogs with two queues of answers, one for songs and one for destinations.
 * Each call records the request, then takes the front answer of its queue.
 */
#pragma once
// File dialogs whose answers a test sets in advance, recording what each
// dialog proposed.
#include <QStringList>
#include <deque>

#include "StemStudioDialogs.h"

namespace pelorin::ui::stems::testing {

class ScriptedDialogs final : public StemStudioDialogs {
 public:
  std::optional<std::filesystem::path> chooseSong() override {
    ++songsAsked;
    return next(songs);
  }
  std::optional<std::filesystem::path> chooseDestination(const QString& proposedName) override {
    proposed.push_back(proposedName);
    return next(destinations);
  }

  std::deque<std::optional<std::filesystem::path>> songs;
  std::deque<std::optional<std::filesystem::path>> destinations;
  int songsAsked = 0;
  QStringList proposed;

 private:
  // An empty queue gives nullopt, the same as a scripted nullopt. The answer is copied out first
  // because pop_front() destroys the element.
  static std::optional<std::filesystem::path> next(std::deque<std::optional<std::filesystem::path>>& answers) {
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

}  // namespace pelorin::ui::stems::testing
