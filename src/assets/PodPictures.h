#pragma once
// Picture ids of the pre-race pods' car overlays, by screen mode (0: 640 x 480, 1: 800 x 600) and
// car: the trim drawn over the car (-1 none), the tyre-1 and the tyre-0 picture. The pods draw
// them and the content tools write them, so both read this one table.
namespace assetid {

constexpr int kPodCarOverlays[2][13][3] = {{{-1, 39169, 39190},
                                            {-1, 39170, 39191},
                                            {-1, 39171, 39187},
                                            {-1, 39172, 39198},
                                            {-1, 39173, 39188},
                                            {39182, 39174, 39197},
                                            {-1, 39175, 39195},
                                            {-1, 39176, 39193},
                                            {39183, 39177, 39194},
                                            {-1, 39178, 39192},
                                            {39184, 39179, 39196},
                                            {-1, 39180, 39186},
                                            {39185, 39181, 39189}},
                                           {{-1, 39369, 39390},
                                            {-1, 39370, 39392},
                                            {-1, 39371, 39387},
                                            {-1, 39385, 39394},
                                            {-1, 39372, 39388},
                                            {39381, 39373, 39396},
                                            {-1, 39374, 39395},
                                            {-1, 39375, 39391},
                                            {39382, 39376, 39397},
                                            {-1, 39377, 39393},
                                            {39383, 39378, 39386},
                                            {-1, 39379, 39398},
                                            {39384, 39380, 39389}}};

}  // namespace assetid
