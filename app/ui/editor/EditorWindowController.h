#pragma once
// Makes and shows one editor window for a movie: a fresh timeline with
// default export settings, the editor view as the whole content, 1100 × 700
// at first and never smaller than 900 × 600. Nothing of the window is kept
// after it closes; showing again builds a new window with an empty timeline.
#include <QPointer>
#include <QQuickView>
#include <QUrl>
#include <functional>
#include <memory>

#include "EditorDialogs.h"
#include "EditorViewModel.h"
#include "EditorWindowHandle.h"
#include "queue/MainQueue.h"

namespace pelorin::editor {

class EditorWindowController final : public shell::EditorWindowHandle {
 public:
  EditorWindowController(QUrl videoURL, MainQueue& queue, std::function<void()> onWindowClose = {},
                         EditorDialogs dialogs = EditorDialogs::standard(), sim::AudioSystem* soundSystem = nullptr);
  ~EditorWindowController() override;

  void show() override;

  QQuickView* window() const { return window_; }
  EditorViewModel* viewModel() const { return viewModel_; }
  const QUrl& videoURL() const { return videoURL_; }
  std::function<void()> onWindowClose;

 private:
  void windowWillClose();

  QUrl videoURL_;
  MainQueue& queue_;
  EditorDialogs dialogs_;
  sim::AudioSystem* soundSystem_;
  QPointer<QQuickView> window_;
  QPointer<EditorViewModel> viewModel_;
};

}  // namespace pelorin::editor
