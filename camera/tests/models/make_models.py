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


def save(graph):
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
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


if __name__ == "__main__":
    main()
