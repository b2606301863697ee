#pragma once

#include "packet_output/live_files.h"
#include "record/output_files.h"
#include "record/spool_file.h"
#include "shared/held_file.h"

// Every file a capture run writes, held for this run alone from before the module is opened to
// the end of the run, in the order they are checked (the CSV before the spool beside it, whose
// folder it names): a run that cannot have one of them stops
// before it touches the module or any file, and a second run over any of them finds it taken.
// Nothing is emptied here: the CSV keeps an earlier run's text until the final CSV replaces it,
// the picture until the new one is drawn. A file that this run created and never wrote goes
// when its hold ends.
struct HeldOutputs {
  explicit HeldOutputs(const OutputFiles& files)
      : csv(files.csv_path, "Cannot prepare CSV output file: "),
        spool(files),
        svg(files.svg_path, "Cannot open SVG for writing: "),
        live(files) {}

  HeldFile csv;
  SpoolFile spool;
  HeldFile svg;
  LiveFiles live;
};
