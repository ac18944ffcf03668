#pragma once
// Draws the soak's samples as a PNG: RSS, private memory, threads and fds
// against time, one line per process, the warm-up's end, the idle moments and
// the outage marked. Main thread (QPainter on an image); writes one file.

#include <QList>
#include <QString>

#include "ResourceSampler.h"

bool writeSoakPlot(const QString& path, const QList<ProcessSeries>& series,
                   const QList<SoakMark>& marks, double warmUpEnd);
