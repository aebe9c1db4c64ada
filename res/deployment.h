// Values of a deployment: where the updater looks for updates and which
// pages the tray menu opens. They differ between builds for different
// sites, so they are kept together here and nowhere else. The defaults are
// pages of the product's own site on a domain reserved for examples.
#pragma once
#include <span>

#include "res/resource_ids.h"

namespace res {

// The host the updater is given as its fourth argument.
inline constexpr const char* kUpdateDomain = "update.brivanta.example";

struct WebPage {
  unsigned command;
  const char* url;
};

// The tray menu's web pages, by command id.
inline constexpr WebPage kWebPages[] = {
    {kCmdSafety, "https://www.brivanta.example/news/safety"},
    {kCmdFileSharing, "https://www.brivanta.example/file-sharing"},
    {kCmdTorrents, "https://www.brivanta.example/privacy?ref=brivanta"},
    {kCmdMusicOffer, "https://www.brivanta.example/offers/music"},
    {kCmdMusicGames, "https://www.brivanta.example/offers/media"},
    {kCmdHelp, "https://www.brivanta.example/"},
};

// The page of a command; null for a command that opens none.
constexpr const char* WebPageFor(unsigned command) {
  for (const WebPage& page : kWebPages) {
    if (page.command == command) return page.url;
  }
  return nullptr;
}

}  // namespace res
