#pragma once
// The run-time block of the internet data-service module "zevinet.dsm"
// (docs/internet-data-service.md): where it fetches from, which
// certificates it trusts, and where the news files go. ServiceRuntimeSetup
// fills it from "zevinet.ini" beside the module; a scheduled download keeps
// its own copy.
#include <cstdint>

struct InternetBlock {
  char magic[8];         // "ZEVINET1"
  char baseUrl[256];     // http:// or https://, no trailing '/'
  char caFile[256];      // PEM file of trusted authorities; empty: the system's store
  char newsFolder[256];  // "DDCNEWS.HDR" and "NEWSTORY.TMP"; empty: the module's folder
};
static_assert(sizeof(InternetBlock) == 776);

constexpr char kInternetBlockMagic[8] = {'Z', 'E', 'V', 'I', 'N', 'E', 'T', '1'};
constexpr int32_t kInternetServiceId = 7701;
