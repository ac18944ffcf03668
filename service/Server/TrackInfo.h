#pragma once
// The track info string the pages hand to the client: comma-separated
// key=value pairs with percent-encoded UTF-8 values, picture at the "_60" size.

#include <QString>

#include <string>

#include "Catalogue/Catalogue.h"

QString trackInfoString(const CatalogueAlbum& album, const CatalogueTrack& track,
                        const std::string& baseUrl);
