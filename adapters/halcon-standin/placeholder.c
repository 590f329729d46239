/* Placeholder for one of HALCON's shared libraries: it only has to load. */
#define VX_CONCAT2(a, b) a##b
#define VX_CONCAT(a, b) VX_CONCAT2(a, b)

const char *VX_CONCAT(vexadict_standin_, VX_PLACEHOLDER_NAME)(void)
{
    return "vexadict stand-in, no HALCON code";
}
