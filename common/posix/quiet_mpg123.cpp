// Keeps libmpg123 quiet in the build that uses the system's libsndfile:
// libmpg123 writes notes and errors about damaged MP3 frames to standard
// error unless a handle has its quiet flag, and libsndfile, which makes the
// handles, never sets it. These two functions stand in for libmpg123's own
// (the program's definitions come first for the libraries it loads): each
// calls the library's function and sets the flag on the handle, so that
// standard error stays empty whatever the file. The builds that make their
// own libsndfile give it the flag there (cmake/audio_stack/quiet_mpg123.cmake) and do not
// use this file.
#include <dlfcn.h>

extern "C" {

struct mpg123_handle_struct;
typedef struct mpg123_handle_struct mpg123_handle;

// From libmpg123's stable interface: the parameter keys and the flag.
static const int kMpg123Flags = 1;    // MPG123_FLAGS: all flags at once
static const int kMpg123AddFlags = 2; // MPG123_ADD_FLAGS
static const long kMpg123Quiet = 0x20; // MPG123_QUIET

typedef mpg123_handle *(*NewHandle)(const char *, int *);
typedef int (*SetParameter)(mpg123_handle *, int, long, double);

static SetParameter libraryParameter()
{
    static const SetParameter real =
        reinterpret_cast<SetParameter>(dlsym(RTLD_NEXT, "mpg123_param2"));
    return real;
}

mpg123_handle *mpg123_new(const char *decoder, int *error)
{
    static const NewHandle real = reinterpret_cast<NewHandle>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (real == nullptr) {
        if (error != nullptr)
            *error = -1; // MPG123_ERR
        return nullptr;
    }
    mpg123_handle *handle = real(decoder, error);
    if (handle != nullptr && libraryParameter() != nullptr)
        libraryParameter()(handle, kMpg123AddFlags, kMpg123Quiet, 0);
    return handle;
}

// Setting all the flags at once would clear the quiet one: it is added back.
int mpg123_param2(mpg123_handle *handle, int key, long value, double fraction)
{
    const SetParameter real = libraryParameter();
    if (real == nullptr)
        return -1; // MPG123_ERR
    return real(handle, key, key == kMpg123Flags ? value | kMpg123Quiet : value, fraction);
}

} // extern "C"
