// The caster map page runs Qt WebEngine, whose own Chromium code sometimes
// frees an object through a base of another size while a page is torn down
// (WebContentsAdapter's destructor). That is not this program's to mend, so
// AddressSanitizer leaves that one check out in this test binary only.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
