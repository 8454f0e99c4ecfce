// The camera behind the camera card, through GStreamer: a V4L2 camera (a document camera,
// a webcam) or any GStreamer source the user names (a test pattern, a video file, a
// stream from a phone). Its pictures are turned into grey of the size asked for and
// handed to the card as they come, on GStreamer's own threads, or one at a time when
// the machine steps the camera on a virtual clock.
//
// Opening checks what can be checked without taking pictures: that the pipeline can be
// built and that its source opens (a V4L2 device exists and is a camera, a file is
// there and decodes). What shows only once the camera runs (a device busy with another
// program, a stream that breaks off) is told when the program starts it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/options.h"
#include "host/result.h"
#include "pc/peripherals.h"

namespace host {

// The largest picture side taken from a camera that is not told a size of its own.
inline constexpr int MostPixelsAcross = 1920;
// The pace at which a camera of its own pace is stepped on a virtual clock.
inline constexpr double DefaultFramesPerSecond = 30;

// What the user calls the camera in messages: "v4l2:/dev/video0" or the pipeline.
std::string cameraName(const CameraRequest& request);

// The first V4L2 device that captures video, or empty when there is none.
std::string firstV4l2Camera();

// Opens the camera. `tell` says, from any thread, what the user should know once the
// program runs: why the camera stopped giving pictures. Fails with the reason when the
// camera cannot be had at all.
Result<std::unique_ptr<pc::CameraFeed>> openCamera(const CameraRequest& request,
                                                   std::function<void(const std::string&)> tell);

}  // namespace host
