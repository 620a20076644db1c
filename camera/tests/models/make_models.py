#!/usr/bin/python3
"""Writes the tiny test networks into a folder, in each shape the camera reads.

For a network NAME: NAME.xml (IR-shaped description) with NAME.onnx (weights),
NAME-gna.json / NAME-abgrp.json with NAME.oiec (compiled container).
Usage: make_models.py OUTPUT_FOLDER
"""
import json
import os
import struct
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, TensorProto


def const(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def ints(name, values):
    return numpy_helper.from_array(np.asarray(values, dtype=np.int64), name)


def save(graph, opset=11):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", opset)])
    model.ir_version = 6
    onnx.checker.check_model(model)
    return model.SerializeToString()


def ssd(height=300, width=300):
    """10x10 cells; row i = (0, 1, mean brightness of cell i / 255, cell box)."""
    ch, cw = height // 10, width // 10
    boxes = []
    for r in range(10):
        for c in range(10):
            boxes.append([c / 10, r / 10, (c + 1) / 10, (r + 1) / 10])
    nodes = [
        helper.make_node("AveragePool", ["data"], ["cells"], kernel_shape=[ch, cw], strides=[ch, cw]),
        helper.make_node("Conv", ["cells", "mix"], ["bright"], kernel_shape=[1, 1]),
        helper.make_node("Reshape", ["bright", "colshape"], ["column"]),
        helper.make_node("Concat", ["zeros", "ones", "column", "boxes"], ["rows"], axis=2),
        helper.make_node("Reshape", ["rows", "outshape"], ["detection_out"]),
    ]
    inits = [
        const("mix", np.full((1, 3, 1, 1), 1.0 / (3 * 255))),
        ints("colshape", [1, 100, 1]),
        const("zeros", np.zeros((1, 100, 1))),
        const("ones", np.ones((1, 100, 1))),
        const("boxes", np.asarray(boxes).reshape(1, 100, 4)),
        ints("outshape", [1, 1, 100, 7]),
    ]
    graph = helper.make_graph(nodes, "ssd", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, height, width])],
                              [helper.make_tensor_value_info("detection_out", TensorProto.FLOAT, [1, 1, 100, 7])], inits)
    return save(graph), [1, 3, height, width], ["detection_out"]


def reid(height=64, width=32):
    """8x8 pooling then a fixed Gemm: 128 floats."""
    rng = np.random.RandomState(7)
    features = 3 * (height // 8) * (width // 8)
    nodes = [
        helper.make_node("AveragePool", ["data"], ["pooled"], kernel_shape=[8, 8], strides=[8, 8]),
        helper.make_node("Flatten", ["pooled"], ["flat"]),
        helper.make_node("Gemm", ["flat", "weights", "bias"], ["embedding"], transB=1),
    ]
    inits = [const("weights", rng.uniform(-1, 1, (128, features))), const("bias", rng.uniform(-1, 1, (128,)))]
    graph = helper.make_graph(nodes, "reid", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, height, width])],
                              [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [1, 128])], inits)
    return save(graph), [1, 3, height, width], ["embedding"]


def pose(height=64, width=120):
    """A fixed skeleton at stride 8: a neck at map (2, 2), a right shoulder at (5, 2), joined along +x.

    The maps are constants; the input enters through zero weights, so the graph still reads it.
    """
    h, w = height // 8, width // 8
    heat = np.zeros((1, 19, h, w))
    heat[0, 1, 2, 2] = 1.0
    heat[0, 2, 2, 5] = 1.0
    pafs = np.zeros((1, 38, h, w))
    pafs[0, 12] = 1.0
    nodes = [
        helper.make_node("Conv", ["data", "zheat"], ["iheat"], kernel_shape=[8, 8], strides=[8, 8]),
        helper.make_node("Add", ["iheat", "heat"], ["heatmaps"]),
        helper.make_node("Conv", ["data", "zpafs"], ["ipafs"], kernel_shape=[8, 8], strides=[8, 8]),
        helper.make_node("Add", ["ipafs", "pafs"], ["affinity"]),
    ]
    inits = [const("zheat", np.zeros((19, 3, 8, 8))), const("heat", heat), const("zpafs", np.zeros((38, 3, 8, 8))),
             const("pafs", pafs)]
    graph = helper.make_graph(nodes, "pose", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, height, width])],
                              [helper.make_tensor_value_info("affinity", TensorProto.FLOAT, [1, 38, h, w]),
                               helper.make_tensor_value_info("heatmaps", TensorProto.FLOAT, [1, 19, h, w])], inits)
    return save(graph), [1, 3, height, width], ["affinity", "heatmaps"]


def classifier(size=32, classes=3):
    """Pooling, a fixed Gemm and a softmax over the labelled classes."""
    rng = np.random.RandomState(5)
    features = 3 * (size // 8) ** 2
    nodes = [
        helper.make_node("AveragePool", ["data"], ["pooled"], kernel_shape=[8, 8], strides=[8, 8]),
        helper.make_node("Flatten", ["pooled"], ["flat"]),
        helper.make_node("Gemm", ["flat", "weights", "bias"], ["logits"], transB=1, alpha=0.01),
        helper.make_node("Softmax", ["logits"], ["prob"], axis=1),
    ]
    inits = [const("weights", rng.uniform(-1, 1, (classes, features))), const("bias", np.zeros((classes,)))]
    graph = helper.make_graph(nodes, "classifier", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, size, size])],
                              [helper.make_tensor_value_info("prob", TensorProto.FLOAT, [1, classes])], inits)
    return save(graph), [1, 3, size, size], ["prob"]


def mask(height=32, width=64):
    """Nine class maps at input size."""
    rng = np.random.RandomState(9)
    nodes = [helper.make_node("Conv", ["data", "weights"], ["mask"], kernel_shape=[1, 1])]
    inits = [const("weights", rng.uniform(-0.01, 0.01, (9, 3, 1, 1)))]
    graph = helper.make_graph(nodes, "mask", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, height, width])],
                              [helper.make_tensor_value_info("mask", TensorProto.FLOAT, [1, 9, height, width])], inits)
    return save(graph), [1, 3, height, width], ["mask"]


def detector_bench(size=300):
    """3x3 convolutions on the full input, about a detector's cost."""
    rng = np.random.RandomState(3)
    nodes, inits, last, channels = [], [], "data", 3
    for i in range(4):
        out = 8
        inits.append(const("w%d" % i, rng.uniform(-0.1, 0.1, (out, channels, 3, 3))))
        nodes.append(helper.make_node("Conv", [last, "w%d" % i], ["c%d" % i], kernel_shape=[3, 3], pads=[1, 1, 1, 1]))
        nodes.append(helper.make_node("Relu", ["c%d" % i], ["r%d" % i]))
        last, channels = "r%d" % i, out
    nodes.append(helper.make_node("GlobalAveragePool", [last], ["pool"]))
    nodes.append(helper.make_node("Flatten", ["pool"], ["scores"]))
    graph = helper.make_graph(nodes, "bench", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, size, size])],
                              [helper.make_tensor_value_info("scores", TensorProto.FLOAT, [1, 8])], inits)
    return save(graph), [1, 3, size, size], ["scores"]


def squares(size=64):
    """Finds a red and a green square, one per colour plane: rows (0, class, 1 or 0, box), class 1 red, 2 green.

    Each plane becomes a mask (soft threshold: full from value 128 on; Clip with attribute bounds at opset 10,
    the only form OpenCV 4.6 reads); its column and row profiles (ReduceMax) give the box as the first and last
    full cell of an index ramp, in fractions of the input. Constants have the full shape they meet, since
    OpenCV 4.6 broadcasts only scalars.
    """
    column_ramp = np.tile(np.arange(size, dtype=np.float32).reshape(1, 1, 1, size), (1, 2, 1, 1))
    row_ramp = column_ramp.reshape(1, 2, size, 1)
    nodes = [
        helper.make_node("Conv", ["data", "pick"], ["planes"], kernel_shape=[1, 1]),
        helper.make_node("Sub", ["planes", "floor"], ["raised"]),
        helper.make_node("Mul", ["raised", "steep"], ["scaled"]),
        helper.make_node("Clip", ["scaled"], ["mask"], min=0.0, max=1.0),
        helper.make_node("ReduceMax", ["mask"], ["columns"], axes=[2], keepdims=1),
        helper.make_node("ReduceMax", ["mask"], ["rows"], axes=[3], keepdims=1),
        helper.make_node("ReduceMax", ["columns"], ["found"], axes=[3], keepdims=1),
    ]
    inits = [const("pick", np.asarray([[0, 0, 1], [0, 1, 0]]).reshape(2, 3, 1, 1)), const("floor", [100.0]),
             const("steep", [1.0 / 28]), const("far", [1000.0]), const("cell", [1.0 / size])]
    for profile, low, high, axis, ramp in (("columns", "left", "right", 3, column_ramp),
                                           ("rows", "top", "bottom", 2, row_ramp)):
        nodes += [
            helper.make_node("Sub", [profile + "_one", profile], [profile + "_off"]),
            helper.make_node("Mul", [profile + "_off", "far"], [profile + "_far"]),
            helper.make_node("Add", [profile + "_ramp", profile + "_far"], [profile + "_start"]),
            helper.make_node("ReduceMin", [profile + "_start"], [low + "_cell"], axes=[axis], keepdims=1),
            helper.make_node("Mul", [profile, profile + "_ramp_end"], [profile + "_end"]),
            helper.make_node("ReduceMax", [profile + "_end"], [high + "_cell"], axes=[axis], keepdims=1),
            helper.make_node("Mul", [low + "_cell", "cell"], [low]),
            helper.make_node("Mul", [high + "_cell", "cell"], [high]),
        ]
        inits += [const(profile + "_one", np.ones(ramp.shape)), const(profile + "_ramp", ramp),
                  const(profile + "_ramp_end", ramp + 1)]
    nodes += [
        helper.make_node("Concat", ["image", "classes", "found", "left", "top", "right", "bottom"], ["flat"], axis=3),
        helper.make_node("Reshape", ["flat", "outshape"], ["detection_out"]),
    ]
    inits += [const("image", np.zeros((1, 2, 1, 1))), const("classes", np.asarray([1.0, 2.0]).reshape(1, 2, 1, 1)),
              ints("outshape", [1, 1, 2, 7])]
    graph = helper.make_graph(nodes, "squares", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, size, size])],
                              [helper.make_tensor_value_info("detection_out", TensorProto.FLOAT, [1, 1, 2, 7])], inits)
    return save(graph, opset=10), [1, 3, size, size], ["detection_out"]


def colours(size=16):
    """Scores of (background, red, green) follow the region's mean blue, red and green: twice the mean, at most 1."""
    pick = np.zeros((3, 3))
    pick[0, 0] = pick[1, 2] = pick[2, 1] = 2.0 / 255
    nodes = [
        helper.make_node("GlobalAveragePool", ["data"], ["means"]),
        helper.make_node("Flatten", ["means"], ["flat"]),
        helper.make_node("Gemm", ["flat", "pick", "none"], ["raw"], transB=1),
        helper.make_node("Clip", ["raw"], ["prob"], min=0.0, max=1.0),
    ]
    inits = [const("pick", pick), const("none", np.zeros((3,)))]
    graph = helper.make_graph(nodes, "colours", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, size, size])],
                              [helper.make_tensor_value_info("prob", TensorProto.FLOAT, [1, 3])], inits)
    return save(graph, opset=10), [1, 3, size, size], ["prob"]


def signature(size=16, length=512):
    """A 512-float colour signature: a third of the entries follow the mean blue, red and green each, plus a floor."""
    weights = np.zeros((length, 3))
    for i in range(length):
        weights[i, i * 3 // length] = 1.0 / 255
    nodes = [
        helper.make_node("GlobalAveragePool", ["data"], ["means"]),
        helper.make_node("Flatten", ["means"], ["flat"]),
        helper.make_node("Gemm", ["flat", "weights", "floor"], ["embedding"], transB=1),
    ]
    inits = [const("weights", weights), const("floor", np.full((length,), 0.01))]
    graph = helper.make_graph(nodes, "signature", [helper.make_tensor_value_info("data", TensorProto.FLOAT, [1, 3, size, size])],
                              [helper.make_tensor_value_info("embedding", TensorProto.FLOAT, [1, length])], inits)
    return save(graph), [1, 3, size, size], ["embedding"]


def description(name, dims, outputs, keys):
    attributes = " ".join('%s="%s"' % item for item in keys.items())
    dim_text = "".join("<dim>%d</dim>" % d for d in dims)
    results = "".join('\t\t<layer id="%d" name="%s" type="Result"/>\n' % (i + 1, o) for i, o in enumerate(outputs))
    return ('<?xml version="1.0" ?>\n<net batch="1" name="%s" version="10">\n\t<layers>\n'
            '\t\t<layer id="0" name="data" type="Input">\n\t\t\t<data %s/>\n'
            '\t\t\t<output><port id="0">%s</port></output>\n\t\t</layer>\n%s\t</layers>\n</net>\n'
            % (name, attributes, dim_text, results))


def write(folder, name, network, keys):
    onnx_bytes, dims, outputs = network
    xml = description(name, dims, outputs, keys)
    with open(os.path.join(folder, name + ".xml"), "w") as f:
        f.write(xml)
    with open(os.path.join(folder, name + ".onnx"), "wb") as f:
        f.write(onnx_bytes)
    packed = xml.encode()
    with open(os.path.join(folder, name + ".oiec"), "wb") as f:
        f.write(b"OIEC" + struct.pack("<I", len(packed)) + packed + onnx_bytes)
    for kind in ("GNA", "ABGRP"):
        text = {"backend": "openvino", "type": kind, "channels": dims[1], "height": dims[2], "width": dims[3]}
        with open(os.path.join(folder, "%s-%s.json" % (name, kind.lower())), "w") as f:
            json.dump(text, f, separators=(",", ":"))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    write(folder, "ssd", ssd(), {"typeArchitectureNet": "SSD_MobileNetv2", "PixelFormat": "NV12"})
    write(folder, "reid", reid(), {"PixelFormat": "NV12"})
    write(folder, "pose", pose(), {"typeArchitectureNet": "Openpose18_MobileNet", "PixelFormat": "NV12",
                                   "BoxSize": 64, "Stride": 8, "upsampleRatio": 1, "minPeaksDistance": 2,
                                   "midPointsScoreThreshold": 0.05, "foundMidPointsRatioThreshold": 0.8,
                                   "minSubsetScore": 0.2})
    write(folder, "classifier", classifier(), {"typeArchitectureNet": "GoogleNet", "PixelFormat": "NV12",
                                               "LabelOut_0": "person", "LabelOut_1": "car", "LabelOut_2": "tree"})
    write(folder, "mask", mask(), {"typeArchitectureNet": "CustomSegmentation9_v1", "PixelFormat": "NV12"})
    write(folder, "bench", detector_bench(), {"typeArchitectureNet": "SSD_MobileNetv2", "PixelFormat": "NV12"})
    # The tracker's networks; the re-identification model's name follows <subtype>_<type>_<version>_<size>.
    write(folder, "squares", squares(), {"typeArchitectureNet": "SSD_MobileNetv2", "PixelFormat": "NV12"})
    write(folder, "colours", colours(), {"typeArchitectureNet": "GoogleNet", "PixelFormat": "NV12",
                                         "LabelOut_0": "background", "LabelOut_1": "red", "LabelOut_2": "green"})
    write(folder, "reid_2_1_512", signature(), {"PixelFormat": "NV12"})


if __name__ == "__main__":
    main()
