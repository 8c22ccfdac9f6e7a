/* Preloaded into the sanitizer build's test runs (scripts/test.sh): makes
 * dlclose a no-op, so that a library unloaded before exit, above all Mesa's
 * GL driver, stays mapped for LeakSanitizer's check at exit. Its globals then
 * still count as roots, so what it keeps for good is not reported as lost,
 * and the frames of what it does lose keep their names for lsan.supp. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
