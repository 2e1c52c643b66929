// A note, kept in every library, of the hardening its code was compiled with, so a
// check can read it back from the built file (readelf -p .camsdk.build).
#define CAMSDK_TEXT(x) #x
#define CAMSDK_VALUE(x) CAMSDK_TEXT(x)

#if defined(_FORTIFY_SOURCE)
#define CAMSDK_FORTIFY "_FORTIFY_SOURCE=" CAMSDK_VALUE(_FORTIFY_SOURCE)
#else
#define CAMSDK_FORTIFY "_FORTIFY_SOURCE=none"
#endif

#if defined(__SSP_STRONG__)
#define CAMSDK_STACK_PROTECTOR "stack-protector=strong"
#elif defined(__SSP_ALL__)
#define CAMSDK_STACK_PROTECTOR "stack-protector=all"
#else
#define CAMSDK_STACK_PROTECTOR "stack-protector=weaker-or-none"
#endif

[[gnu::used, gnu::section(".camsdk.build")]] static const char kBuildNote[] =
    "camsdk " CAMSDK_FORTIFY " " CAMSDK_STACK_PROTECTOR;
