/*
 * Formats one analysis result as labelled text lines, putting a dash where a measurement is
 * absent.
 */
#include "AnalysisReport.h"

#include "NumberText.h"

namespace veltrum::cli {

std::string analysis_report(const AnalysisResult& result) {
  const std::string bpm = result.bpm ? shortest_float_text(*result.bpm) : "-";
  // The confidence is a fraction, scaled here to a percentage without decimals: 0.85 becomes 85.
  // Having no dash form, it follows the key even when that is a dash.
  const std::string confidence = fixed_float_text(result.key_confidence * 100.0f, 0);
  const std::string lufs = result.lufs ? fixed_float_text(*result.lufs, 1) + " LUFS" : "-";
  const std::string peak = result.peak_db ? fixed_float_text(*result.peak_db, 1) + " dBFS" : "-";
  return "bpm:  " + bpm + "\n" +                                               //
         "key:  " + result.key.value_or("-") + " (" + confidence + "% conf)\n" +  //
         "lufs: " + lufs + "\n" +                                               //
         "peak: " + peak + "\n";
}

}  // namespace veltrum::cli
